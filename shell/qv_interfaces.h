// The host's three interfaces: the one header a host needs to load and drive the module.
//
// Binary contract (the same for every compiler that builds a host or the module):
// - Layout: Microsoft's C++ ABI. Each interface is one pointer to a table of operations, in the
//   order declared here: append, never reorder, never remove a reserved operation. Slot 0 of
//   QvFileAnalyzer and QvImageReader is the scalar deleting destructor: it takes one unsigned
//   flags argument, destroys the object, frees it too when bit 0 is set, and returns the object.
//   QvImageReader::reservedF returns its record through a hidden result pointer passed after
//   the object, and returns that pointer.
// - Calling convention: the platform's member call (thiscall on 32-bit x86, the one x64
//   convention on 64-bit); moduleIdentify and newQvFileAnalyzer are extern "C", cdecl.
// - Two spellings of the same layout. With _MSC_VER (Microsoft's compiler, clang-cl or clang in
//   Microsoft mode) the natural C++: virtual destructors, `delete reader;`, reservedF by value.
//   Elsewhere (MinGW, GCC and clang on Linux) an explicit destroy(flags) in slot 0 and
//   reservedF(QvPair* result); there delete on an interface does not compile. qvDestroy(p)
//   (and QvDestroyer, for owning pointers) is right in both.
// - Ownership: the host owns what newQvFileAnalyzer and createReader return and destroys each
//   with qvDestroy before the module is unloaded; destroying a reader closes it. Texts and
//   arrays the module hands out belong to the module. The host owns its streams; the module
//   never creates, copies or destroys one.
// - getInfo writes one QvInfoSlot: 4 bytes on 32-bit, 8 on 64-bit, integers and floats in the
//   first 4. Zero it before each call.
// - Threads: the module starts none and takes no locks. An analyzer may be used from any thread
//   at once; each reader, and its stream, by one thread at a time.
// - Results: 1 success, 0 failure, unless an operation says otherwise. Nothing here throws.
#ifndef QV_INTERFACES_H
#define QV_INTERFACES_H

#include <stdint.h>

// The TIFF tags a host may ask getInfo for (TIFF 6.0 names and numbers), answered as the file
// holds them or with their defaults, but for these: Compression gives a text naming the coding,
// Orientation a transform code, RowsPerStrip and TileLength at most the image's rows,
// StripByteCounts the tiles' byte counts in a tiled image, ColorMap a copy of 16-bit entries,
// PageNumber and HalftoneHints their first value, SubfileType only its presence.
enum QvTag : uint32_t {
    QV_TAG_NEW_SUBFILE_TYPE = 254,
    QV_TAG_SUBFILE_TYPE = 255,
    QV_TAG_IMAGE_WIDTH = 256,
    QV_TAG_IMAGE_LENGTH = 257,
    QV_TAG_BITS_PER_SAMPLE = 258,
    QV_TAG_COMPRESSION = 259,
    QV_TAG_PHOTOMETRIC_INTERPRETATION = 262,
    QV_TAG_THRESHHOLDING = 263,
    QV_TAG_FILL_ORDER = 266,
    QV_TAG_DOCUMENT_NAME = 269,
    QV_TAG_IMAGE_DESCRIPTION = 270,
    QV_TAG_MAKE = 271,
    QV_TAG_MODEL = 272,
    QV_TAG_STRIP_OFFSETS = 273,
    QV_TAG_ORIENTATION = 274,
    QV_TAG_SAMPLES_PER_PIXEL = 277,
    QV_TAG_ROWS_PER_STRIP = 278,
    QV_TAG_STRIP_BYTE_COUNTS = 279,
    QV_TAG_MIN_SAMPLE_VALUE = 280,
    QV_TAG_MAX_SAMPLE_VALUE = 281,
    QV_TAG_X_RESOLUTION = 282,
    QV_TAG_Y_RESOLUTION = 283,
    QV_TAG_PLANAR_CONFIGURATION = 284,
    QV_TAG_PAGE_NAME = 285,
    QV_TAG_X_POSITION = 286,
    QV_TAG_Y_POSITION = 287,
    QV_TAG_T4_OPTIONS = 292,
    QV_TAG_T6_OPTIONS = 293,
    QV_TAG_RESOLUTION_UNIT = 296,
    QV_TAG_PAGE_NUMBER = 297,
    QV_TAG_SOFTWARE = 305,
    QV_TAG_DATE_TIME = 306,
    QV_TAG_ARTIST = 315,
    QV_TAG_HOST_COMPUTER = 316,
    QV_TAG_PREDICTOR = 317,
    QV_TAG_COLOR_MAP = 320,
    QV_TAG_HALFTONE_HINTS = 321,
    QV_TAG_TILE_WIDTH = 322,
    QV_TAG_TILE_LENGTH = 323,
    QV_TAG_TILE_OFFSETS = 324,
    QV_TAG_TILE_BYTE_COUNTS = 325,
    QV_TAG_BAD_FAX_LINES = 326,
    QV_TAG_CLEAN_FAX_DATA = 327,
    QV_TAG_CONSECUTIVE_BAD_FAX_LINES = 328,
    QV_TAG_EXTRA_SAMPLES = 338,
};

// The host's own keys of QvImageReader::getInfo, beside the TIFF tag numbers below 0x4000.
// The first three mean something to the host alone; the module answers them with fixed values.
enum QvHostKey : uint32_t {
    QV_KEY_4102 = 0x4102,  // answered 16
    QV_KEY_410A = 0x410A,  // answered 1
    QV_KEY_411C = 0x411C,  // answered 2
    // 1 when the current image is stored in strips, 0 when in tiles.
    QV_KEY_STORED_IN_STRIPS = 0x41F4,
    // The number of pages (the first call walks the directories).
    QV_KEY_PAGE_COUNT = 0x41FA,
    // The result alone answers, and the slot is not written: 1 when the image is compressed
    // (Compression other than 1), 0 when not.
    QV_KEY_IS_COMPRESSED = 0x4206,
};

// The host's stream. Every byte of a file flows through one; the host creates, owns and
// destroys it, the module only calls it. The module relies on a seek or a read counting as
// successful only when it reports exactly the position or byte count asked for, and on the
// stream keeping its position from one call to the next, also across release and hold.
class QvStream {
public:
    // Host operations the module never calls; they keep their places.
    virtual void hostOnly0() {}
    virtual void hostOnly1() {}
    virtual void hostOnly2() {}
    virtual void hostOnly3() {}
    virtual void hostOnly4() {}
    virtual void hostOnly5() {}

    // Opens the stream; the module passes 0. Non-zero: open. It must leave the position at the
    // stream's start: the module reads the file's header from wherever open leaves it, and the
    // analyzer's identify has moved it two bytes in.
    virtual int32_t open(int32_t request) = 0;
    // Makes the stream usable until the next release. 0: not usable.
    virtual int32_t hold() = 0;
    // Reads up to count bytes at the current position into buffer; returns the bytes read.
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
    // Writes count bytes at the current position; returns the bytes written.
    virtual uint32_t write(const void* buffer, uint32_t count) = 0;
    // whence 0: from the start (the offset taken as unsigned 32-bit); 1: from the current
    // position. Returns the new position from the start.
    virtual uint32_t seek(int32_t offset, int32_t whence) = 0;
    // Ends a hold.
    virtual void release() = 0;
    // Closes the stream; the result is handed to the host by the reader's close.
    virtual int32_t close() = 0;

    virtual void hostOnly7() {}

    // Total bytes in the stream.
    virtual uint32_t size() = 0;

    virtual void hostOnly9() {}
    virtual void hostOnly10() {}

    // 0 read-only; 1, 2, 3 writable (3: created and emptied). Other values are refused.
    virtual uint32_t mode() = 0;

protected:
    ~QvStream() = default;  // the host destroys its streams through their own type
};

class QvImageReader;

// The host's file analyzer: recognises a file type and makes readers for it.
class QvFileAnalyzer {
public:
#if defined(_MSC_VER)
    virtual ~QvFileAnalyzer() {}
#else
    // Slot 0, the deleting destructor: destroys the analyzer, frees it when bit 0 of flags is
    // set, and returns it. Readers it made live on.
    virtual void* destroy(unsigned flags) = 0;
#endif

    // 2 when the stream holds this analyzer's type, else 0. A non-null typeName must equal the
    // analyzer's typeName() exactly, or nothing is read. Reads at the current position, without
    // open or hold, and leaves the position where the read left it.
    virtual int32_t identify(QvStream* stream, const char* typeName) = 0;
    // A new reader bound to stream, owned by the caller; null when memory is exhausted. The
    // stream is neither opened nor read, and must outlive the reader.
    virtual QvImageReader* createReader(QvStream* /*stream*/) { return nullptr; }
    virtual uint32_t reservedA(uint32_t) { return 0; }
    // The type name, owned by the module.
    virtual const char* typeName() = 0;
    virtual uint32_t reservedB() { return 0; }
    // A one-line description, owned by the module; null if none.
    virtual const char* description() { return nullptr; }
    // File name extensions without the dot, a null-terminated array owned by the module.
    virtual const char* const* extensions() { return nullptr; }
    // A notice of a few lines, owned by the module; null if none.
    virtual const char* notice() { return nullptr; }
    virtual uint32_t reservedC(uint32_t, uint32_t) { return 0; }
    virtual uint32_t reservedD(uint32_t, uint32_t) { return 0; }
    virtual uint32_t reservedE(uint32_t, uint32_t) { return 0; }
    virtual uint32_t reservedF(uint32_t) { return 0; }
    virtual uint32_t reservedG(uint32_t) { return 0; }

#if !defined(_MSC_VER)
protected:
    ~QvFileAnalyzer() = default;  // destroy through slot 0: qvDestroy
#endif
};

// Two 32-bit values returned by value.
struct QvPair {
    uint32_t first;
    uint32_t second;
};

// One getInfo output slot. Integers are written as 32-bit unsigned and floats as 32-bit
// float, both into the slot's first four bytes; pointers fill the whole slot. On a 32-bit
// build the slot is 4 bytes, on a 64-bit build 8. Zero the slot before each call: only what
// the answer needs is written, and a query that is not answered writes nothing.
union QvInfoSlot {
    uint32_t integer;
    float real;
    const void* pointer;
};

// The host's image reader: one open file. The host calls one reader from one thread at a time.
class QvImageReader {
public:
#if defined(_MSC_VER)
    // Destroying a reader closes it.
    virtual ~QvImageReader() {}
#else
    // Slot 0, the deleting destructor: closes and destroys the reader, frees it when bit 0 of
    // flags is set, and returns it.
    virtual void* destroy(unsigned flags) = 0;
#endif

    // request must be 0. Opens the stream and the file, the first directory current.
    virtual int32_t open(int32_t request) = 0;
    // Closes the file, then the stream if it was opened; returns the stream's close result.
    virtual int32_t close() = 0;
    // Brackets a run of readRow and readRawBlock calls: hold the stream first, release after.
    virtual int32_t hold() { return 1; }
    virtual void release() {}
    virtual uint32_t reservedA() { return 0; }
    virtual uint32_t reservedB() { return 0; }
    // Moves count pages forward (count > 0) or back; returns the page number then current,
    // counted from 1; 0 on failure. Holds the stream itself.
    virtual int32_t stepPages(int32_t /*count*/) { return 0; }
    // One uncompressed row of sample 0 into buffer, which holds one row (width x samples x
    // bits, rounded up to whole bytes; one sample per pixel with separate planes). Needs hold.
    virtual int32_t readRow(uint32_t /*row*/, void* /*buffer*/) { return 0; }
    // The stored bytes of strip or tile number into buffer, which holds that block's byte
    // count as getInfo(StripByteCounts) gives it. Needs hold.
    virtual int32_t readRawBlock(uint32_t /*number*/, void* /*buffer*/) { return 0; }
    // Answers key into the QvInfoSlot at out: TIFF tag numbers below 0x4000, host keys above.
    // Pointers written stay valid until the current directory changes or the reader closes.
    virtual int32_t getInfo(uint32_t /*key*/, void* /*out*/) { return 0; }
    virtual uint32_t reservedC(uint32_t, uint32_t) { return 0; }
    virtual uint32_t reservedD(uint32_t, uint32_t, uint32_t) { return 0; }
    // key must be ImageWidth (256). *width 0 selects the reduced-resolution image; the full
    // width (or more) returns to the full image. Holds the stream itself.
    virtual int32_t selectSubfile(uint32_t /*key*/, const uint32_t* /*width*/) { return 0; }
    virtual uint32_t reservedE(uint32_t) { return 0; }
#if defined(_MSC_VER)
    virtual QvPair reservedF()
    {
        QvPair none = {0, 0};
        return none;
    }
#else
    // The record returned by value, through result; returns result.
    virtual QvPair* reservedF(QvPair* result)
    {
        result->first = 0;
        result->second = 0;
        return result;
    }

protected:
    ~QvImageReader() = default;  // destroy through slot 0: qvDestroy
#endif
};

// Destroys and frees an analyzer or a reader the module made; null does nothing.
template <class Interface>
inline void qvDestroy(Interface* object)
{
#if defined(_MSC_VER)
    delete object;
#else
    if (object) object->destroy(1);
#endif
}

// qvDestroy as the deleter of an owning pointer, e.g. std::unique_ptr<QvImageReader, QvDestroyer>.
struct QvDestroyer {
    template <class Interface>
    void operator()(Interface* object) const
    {
        qvDestroy(object);
    }
};

#endif
