#include "entry_reader.h"

#include <cstring>

#include "byte_order.h"
#include "sizes.h"
#include "stream_io.h"
#include "tags.h"

namespace {

// Swaps count values of the entry's type into host order, in a file whose order differs.
void toHostOrder(const TiffFile* tif, const DirEntry& e, void* buffer)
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

}  // namespace

uint32_t readEntryData(EntrySource& src, const DirEntry& e, void* buffer)
{
    const uint64_t size = entryDataSize(e);
    if (size == 0) return 0;
    if (size <= 4) {
        // The values stand in the entry's field, which swapping back as a whole returns to
        // the file's byte order.
        const uint32_t field = fromFileOrder(src.tif, e.valueOrOffset);
        std::memcpy(buffer, &field, static_cast<size_t>(size));
    } else {
        if (!fitsIn32(size) || !entryDataReadable(src, e)) return 0;
        const uint64_t start = e.valueOrOffset;
        if (start >= src.windowStart && start + size <= src.windowEnd) {
            std::memcpy(buffer, src.window + (start - src.windowStart), static_cast<size_t>(size));
            toHostOrder(src.tif, e, buffer);
            return static_cast<uint32_t>(size);
        }
        const bool there = src.position == e.valueOrOffset;
        src.position = POSITION_UNKNOWN;
        if (!there && !seekTo(src.tif, e.valueOrOffset)) return 0;
        if (!readExact(src.tif, buffer, static_cast<uint32_t>(size))) return 0;
        src.position = uint64_t{e.valueOrOffset} + size;
    }
    toHostOrder(src.tif, e, buffer);
    return static_cast<uint32_t>(size);
}

int readEntryText(EntrySource& src, const DirEntry& e, char* buffer)
{
    return readEntryData(src, e, buffer) != 0;
}

double readEntryRational(EntrySource& src, const DirEntry& e)
{
    uint32_t parts[2];  // the entry holds one value: the directory reader checked its count
    if (readEntryData(src, e, parts) == 0 || parts[1] == 0) return 1.0;
    return static_cast<double>(parts[0]) / static_cast<double>(parts[1]);
}

int readEntryShorts(EntrySource& src, const DirEntry& e, uint16_t* buffer)
{
    // No values are none to read: an empty SHORT array reads, an empty LONG one does not.
    return e.count == 0 || readEntryData(src, e, buffer) != 0;
}

int readEntryLongs(EntrySource& src, const DirEntry& e, uint32_t* buffer)
{
    return readEntryData(src, e, buffer) != 0;
}
