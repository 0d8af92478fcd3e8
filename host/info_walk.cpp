// No standard library here: this file is also compiled freestanding, in Microsoft mode.
#include "info_walk.h"

namespace {

// Keys of a described image, in the order they are reported.
const uint32_t INFO_KEYS[] = {
    254, 255, 256, 257, 258, 259, 262, 263, 266, 269, 270, 271,   272,   273,   274,   277,  278,
    279, 280, 281, 282, 283, 284, 285, 286, 287, 292, 293, 296,   297,   305,   306,   315,  316,
    317, 320, 321, 322, 323, 324, 325, 326, 327, 328, 338, 16642, 16650, 16668, 16884, 16890};

// Bounds the page visits, so a reader whose page numbers keep changing cannot hold the walk
// forever.
const int MAX_VISITS = 100000;

// The fallback stands in for a missing answer only; an answered 0 comes back as 0.
uint32_t integerOr(QvImageReader* reader, uint32_t key, uint32_t fallback)
{
    QvInfoSlot slot;
    return qvAsk(reader, key, &slot) ? slot.integer : fallback;
}

bool startsWith(const char* text, const char* prefix)
{
    // A text shorter than the prefix ends the loop at its terminating 0, which differs from the
    // prefix's character, so nothing past its end is read.
    for (; *prefix != 0; ++text, ++prefix)
        if (*text != *prefix) return false;
    return true;
}

// State of one walk, handed through qvVisitImages as its context pointer. Once outOfBuffers is set
// it stays set.
struct Walk {
    const QvInfoSink* sink;
    QvImageReader* reader;
    uint64_t fileSize;
    bool outOfBuffers;
};

bool bufferFor(Walk& walk, uint64_t bytes, void** buffer)
{
    if (walk.sink->buffer(walk.sink->context, bytes, buffer)) return true;
    walk.outOfBuffers = true;
    return false;
}

// Hands the stored blocks of the current image to the sink. False means that the sink gave no
// buffer; blocks that are skipped or fail to read do not end the walk.
bool walkBlocks(Walk& walk, uint64_t count)
{
    QvImageReader* reader = walk.reader;
    QvInfoSlot counts;
    if (!qvAsk(reader, 279, &counts) || counts.pointer == nullptr) return true;
    const uint32_t* byteCounts = static_cast<const uint32_t*>(counts.pointer);
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t bytes = byteCounts[i];
        // Checked before a buffer is asked for, so a false size does not make the sink provide up
        // to 4 GiB.
        if (bytes > walk.fileSize) {
            walk.sink->block(walk.sink->context, bytes, QV_BLOCK_SKIPPED, nullptr);
            continue;
        }
        void* buffer;
        if (!bufferFor(walk, bytes, &buffer)) return false;
        reader->hold();
        const int32_t result = reader->readRawBlock(static_cast<uint32_t>(i), buffer);
        reader->release();
        walk.sink->block(walk.sink->context, bytes, result == 1 ? QV_BLOCK_READ : QV_BLOCK_FAILED,
                         buffer);
    }
    return true;
}

bool walkRows(Walk& walk)
{
    QvImageReader* reader = walk.reader;
    const uint64_t size = qvRowBytes(reader);
    const uint64_t length = integerOr(reader, 257, 0);
    // Decoded rows may take four times the file's size plus 4096 bytes. For a file of 1000 bytes
    // the limit is 8096: 80 rows of 100 bytes are read, 81 are skipped.
    const bool skipped = size * length > 4 * walk.fileSize + 4096;
    walk.sink->rows(walk.sink->context, size, skipped);
    if (skipped) return true;
    void* buffer;
    if (!bufferFor(walk, size, &buffer)) return false;
    uint64_t read = 0;
    reader->hold();
    for (uint64_t r = 0; r < length; ++r) {
        // A row that fails is left out without a call to the sink, which can tell from the count
        // given to rowsEnd that some are missing. One buffer serves all the rows, so the next read
        // overwrites it.
        if (reader->readRow(static_cast<uint32_t>(r), buffer) != 1) continue;
        walk.sink->row(walk.sink->context, buffer, size);
        ++read;
    }
    reader->release();
    walk.sink->rowsEnd(walk.sink->context, read);
    return true;
}

void walkImage(void* context, int32_t page, int32_t reduced)
{
    Walk& walk = *static_cast<Walk*>(context);
    // qvVisitImages has no way to stop early, so after a refused buffer the remaining visits
    // return at once.
    if (walk.outOfBuffers) return;
    QvImageReader* reader = walk.reader;
    const QvInfoSink* sink = walk.sink;
    QvInfoSlot slot;
    const int32_t compressed = qvAsk(reader, QV_KEY_IS_COMPRESSED, &slot);
    const uint64_t blocks = qvBlockCount(reader);
    const uint32_t bitsPerSample = integerOr(reader, 258, 1);
    sink->image(sink->context, page, reduced, compressed, blocks, bitsPerSample);
    for (uint32_t key : INFO_KEYS)
        if (qvAsk(reader, key, &slot)) sink->answer(sink->context, key, &slot);
    if (!walkBlocks(walk, blocks)) return;
    const bool uncompressed = qvAsk(reader, 259, &slot) && slot.pointer != nullptr &&
                              startsWith(static_cast<const char*>(slot.pointer), "UNCOMPRESSED");
    // Rows are decoded just for uncompressed images known to be in strips: here a missing answer
    // counts as no strips, while qvBlockCount takes it as strips.
    if (uncompressed && integerOr(reader, QV_KEY_STORED_IN_STRIPS, 0) == 1 && !walkRows(walk))
        return;
    // Not reached when a buffer was refused, so the sink sees that image begin but not end.
    sink->imageEnd(sink->context);
}

}  // namespace

// The slot is cleared first, so that no value from an earlier question remains in it. Results
// other than 1 count as no answer.
int32_t qvAsk(QvImageReader* reader, uint32_t key, QvInfoSlot* slot)
{
    *slot = QvInfoSlot();
    return reader->getInfo(key, slot) == 1;
}

// Visits the pages in order, then the reduced-resolution image if there is one. A step forward
// that returns the same page number marks the last page.
void qvVisitImages(QvImageReader* reader, void (*visit)(void*, int32_t, int32_t), void* context)
{
    int32_t page = reader->stepPages(0);
    visit(context, page, 0);
    for (int visits = 1; visits < MAX_VISITS; ++visits) {
        const int32_t next = reader->stepPages(1);
        if (next == page) break;
        page = next;
        visit(context, page, 0);
    }
    reader->stepPages(-2147483647);
    // Read before the selection below, since key 256 then answers for the selected image; this
    // width is what selects the full image again.
    const uint32_t fullWidth = integerOr(reader, 256, 0);
    const uint32_t reducedWidth = 0;
    if (reader->selectSubfile(256, &reducedWidth) == 1) {
        QvInfoSlot type;
        // Bit 0 of NewSubfileType marks a reduced-resolution image: types 1 and 3 are visited, 2
        // is not.
        if (qvAsk(reader, 254, &type) && (type.integer & 1))
            visit(context, reader->stepPages(0), 1);
        reader->selectSubfile(256, &fullWidth);
    }
}

uint64_t qvBlockCount(QvImageReader* reader)
{
    const uint64_t width = integerOr(reader, 256, 0);
    const uint64_t length = integerOr(reader, 257, 0);
    uint64_t count;
    if (integerOr(reader, QV_KEY_STORED_IN_STRIPS, 1) == 0) {
        const uint64_t tileWidth = integerOr(reader, 322, 0);
        const uint64_t tileLength = integerOr(reader, 323, 0);
        if (width == 0 || length == 0 || tileWidth == 0 || tileLength == 0) return 0;
        // Rounded up, as edge tiles are stored whole: 1000 x 600 pixels in 256 x 256 tiles make 4
        // x 3 = 12.
        count = ((width + tileWidth - 1) / tileWidth) * ((length + tileLength - 1) / tileLength);
    } else {
        QvInfoSlot rows;
        const bool answered = qvAsk(reader, 278, &rows);
        if (length == 0) count = 0;
        else if (!answered || rows.integer == 0) count = 1;
        else count = (length + rows.integer - 1) / rows.integer;
    }
    // Separate planes each have their own blocks: 12 tiles with 3 samples per pixel make 36.
    if (integerOr(reader, 284, 1) == 2) count *= integerOr(reader, 277, 1);
    return count;
}

uint64_t qvRowBytes(QvImageReader* reader)
{
    const uint64_t bits = integerOr(reader, 258, 1);
    const uint64_t width = integerOr(reader, 256, 0);
    const uint64_t samples = integerOr(reader, 284, 1) == 1 ? integerOr(reader, 277, 1) : 1;
    // Rows end on a whole byte: 10 pixels of 1 bit take 17 / 8 = 2 bytes. With separate planes a
    // row holds one sample per pixel.
    return (bits * width * samples + 7) / 8;
}

// Reports to the sink in a fixed order: module, analyzer, identification, opening, then the
// images. A file that does not open also ends in QV_WALK_DONE; the sink learns of it from opened.
int32_t qvWalkInfo(const QvModuleExports* module, QvStream* stream, const QvInfoSink* sink)
{
    void* context = sink->context;
    const char* service = module->moduleIdentify(0);
    const char* kind = module->moduleIdentify(1);
    sink->module(context, service, kind);
    QvFileAnalyzer* analyzer = module->newQvFileAnalyzer();
    if (analyzer == nullptr) return QV_WALK_NO_ANALYZER;
    const char* const* extensions = analyzer->extensions();
    const char* typeName = analyzer->typeName();
    const char* description = analyzer->description();
    const char* notice = analyzer->notice();
    sink->analyzer(context, typeName, description, extensions, notice);
    stream->seek(0, 0);
    const int32_t identified = analyzer->identify(stream, "TIFF");
    sink->identified(context, identified);

    QvImageReader* reader = analyzer->createReader(stream);
    if (reader == nullptr) {
        qvDestroy(analyzer);
        return QV_WALK_NO_READER;
    }
    const bool opened = reader->open(0) == 1;
    sink->opened(context, opened, opened ? integerOr(reader, QV_KEY_PAGE_COUNT, 0) : 0);
    Walk walk = {sink, reader, 0, false};
    if (opened) {
        // Set before the visit, because the size limits for blocks and rows depend on it.
        walk.fileSize = stream->size();
        qvVisitImages(reader, walkImage, &walk);
    }
    if (!walk.outOfBuffers) reader->close();
    qvDestroy(reader);
    qvDestroy(analyzer);
    return walk.outOfBuffers ? QV_WALK_NO_BUFFER : QV_WALK_DONE;
}
