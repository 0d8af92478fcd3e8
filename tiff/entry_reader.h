// The values of one 12-byte directory entry (TIFF 6.0 section 2, "IFD Entry"): in the entry
// itself when they fit in 4 bytes, else at the file offset the entry holds.
#ifndef TIFF_ENTRY_READER_H
#define TIFF_ENTRY_READER_H

#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "tags.h"
#include "tiff_file.h"

// One entry in host byte order; every field was swapped as a whole number in a big-endian
// file, so valueOrOffset then holds the field's four bytes as one big-endian number.
struct DirEntry {
    uint16_t tag;  // 0 marks an entry dropped for an unknown tag
    uint16_t type;
    uint32_t count;
    uint32_t valueOrOffset;
};
static_assert(sizeof(DirEntry) == 12, "entries are read straight from the file");

constexpr uint64_t POSITION_UNKNOWN = UINT64_MAX;

// The file being read, with the stream size measured once per directory: entry data that lies
// wholly or partly beyond the end of the stream is unreadable. position: where the stream
// stands after the last read of this directory, when every call so far succeeded; values
// stored one after another are then read without a seek between them.
//
// window: when not null, the bytes of the file from windowStart up to windowEnd, read already;
// values that lie wholly within them are taken from there without a stream call.
struct EntrySource {
    TiffFile* tif;
    uint32_t streamSize;
    uint64_t position;
    const unsigned char* window = nullptr;
    uint64_t windowStart = 0;
    uint64_t windowEnd = 0;
};

// Bytes the entry's values take (typeSizes for the types 1 to 5 the reader reads).
inline uint64_t entryDataSize(const DirEntry& e) { return uint64_t{e.count} * anyTypeSize(e.type); }

// True when the values lie in the entry, or wholly within the stream.
[[nodiscard]] inline bool entryDataReadable(const EntrySource& src, const DirEntry& e)
{
    const uint64_t size = entryDataSize(e);
    return size <= 4 || uint64_t{e.valueOrOffset} + size <= src.streamSize;
}

inline bool hasCount(const DirEntry& e, uint32_t expected) { return e.count == expected; }

// The first value held in the entry's value field (BYTE, SHORT or LONG).
inline uint32_t inEntryValue(const TiffFile* tif, const DirEntry& e)
{
    return firstValueInField(tif, e.type, e.valueOrOffset);
}

// Swaps count values of the entry's type into host order, in a file whose order differs.
inline void toHostOrder(const TiffFile* tif, const DirEntry& e, void* buffer)
{
    if (!swapsBytes(tif)) return;
    const auto count = static_cast<int32_t>(e.count);
    switch (e.type) {
    case SHORT: swapShorts(static_cast<uint16_t*>(buffer), count); break;
    case LONG: swapLongs(static_cast<uint32_t*>(buffer), count); break;
    case RATIONAL: swapLongs(static_cast<uint32_t*>(buffer), 2 * count); break;
    default: break;  // BYTE and ASCII have no byte order
    }
}

// readEntryData for values that do not lie in the source's window.
uint32_t readEntryDataOutsideWindow(EntrySource& src, const DirEntry& e, void* buffer);

// Reads the entry's values into buffer, swapped into host order: from its field when they
// fit there, else from the window or the file at its offset. The one reader of every value
// but the single integer inEntryValue gives. The bytes read, or 0 for failure (a count of 0
// included).
inline uint32_t readEntryData(EntrySource& src, const DirEntry& e, void* buffer)
{
    const uint64_t size = entryDataSize(e);
    const uint64_t start = e.valueOrOffset;
    // A window lies within the stream and holds at most a few KiB.
    if (size > 4 && start >= src.windowStart && start + size <= src.windowEnd) {
        std::memcpy(buffer, src.window + (start - src.windowStart), static_cast<size_t>(size));
        toHostOrder(src.tif, e, buffer);
        return static_cast<uint32_t>(size);
    }
    return readEntryDataOutsideWindow(src, e, buffer);
}

// The entry's count bytes, in file order, into buffer. Non-zero success.
[[nodiscard]] inline int readEntryText(EntrySource& src, const DirEntry& e, char* buffer)
{
    return readEntryData(src, e, buffer) != 0;
}

// numerator / denominator; 1.0 when unreadable or the denominator is 0.
inline double readEntryRational(EntrySource& src, const DirEntry& e)
{
    uint32_t parts[2];  // the entry holds one value: the directory reader checked its count
    if (readEntryData(src, e, parts) == 0 || parts[1] == 0) return 1.0;
    return static_cast<double>(parts[0]) / static_cast<double>(parts[1]);
}

// count 16-bit or 32-bit values into buffer. Non-zero success.
[[nodiscard]] inline int readEntryShorts(EntrySource& src, const DirEntry& e, uint16_t* buffer)
{
    // No values are none to read: an empty SHORT array reads, an empty LONG one does not.
    return e.count == 0 || readEntryData(src, e, buffer) != 0;
}
[[nodiscard]] inline int readEntryLongs(EntrySource& src, const DirEntry& e, uint32_t* buffer)
{
    return readEntryData(src, e, buffer) != 0;
}

#endif
