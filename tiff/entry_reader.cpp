/*
 * Fetches the values of one directory entry, either out of the entry's own 4-byte field or from
 * the stream at the offset held there. The text, SHORT and LONG readers choose between the two by
 * count; the rest of the work falls to readEntryData, which checks bounds, seeks, reads and swaps
 * to host order. The readers share src.position, so data stored back to back is read without
 * seeking.
 */
#include "entry_reader.h"

#include <cstring>

#include "byte_order.h"
#include "sizes.h"
#include "stream_io.h"
#include "tags.h"

bool entryDataReadable(const EntrySource& src, const DirEntry& e)
{
    const uint64_t size = entryDataSize(e);
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus 32 bytes would wrap to 16 in 32 bits and
    // pass as lying inside the stream.
    return size <= 4 || uint64_t{e.valueOrOffset} + size <= src.streamSize;
}

uint32_t inEntryValue(const TiffFile* tif, const DirEntry& e)
{
    return firstValueInField(tif, e.type, e.valueOrOffset);
}

uint32_t readEntryData(EntrySource& src, const DirEntry& e, void* buffer)
{
    const uint64_t size = entryDataSize(e);
    if (size == 0 || !fitsIn32(size) || !entryDataReadable(src, e)) return 0;
    const uint32_t bytes = static_cast<uint32_t>(size);
    const bool there = src.position == e.valueOrOffset;
    // Forgotten before the stream is touched, so that a failed seek or read leaves the position
    // unknown and the next call seeks. No 32-bit offset can equal POSITION_UNKNOWN.
    src.position = POSITION_UNKNOWN;
    if (!there && !seekTo(src.tif, e.valueOrOffset)) return 0;
    if (!readExact(src.tif, buffer, bytes)) return 0;
    src.position = uint64_t{e.valueOrOffset} + bytes;
    if (swapsBytes(src.tif)) {
        const auto count = static_cast<int32_t>(e.count);
        switch (e.type) {
        case SHORT: swapShorts(static_cast<uint16_t*>(buffer), count); break;
        case LONG: swapLongs(static_cast<uint32_t*>(buffer), count); break;
        case RATIONAL: swapLongs(static_cast<uint32_t*>(buffer), 2 * count); break;
        default: break;  // BYTE and ASCII have no byte order
        }
    }
    return bytes;
}

int readEntryText(EntrySource& src, const DirEntry& e, char* buffer)
{
    // Exactly count bytes are delivered, with no terminating zero added.
    if (e.count > 4) return readEntryData(src, e, buffer) != 0;
    // Swapping the field back as a whole restores the file's byte order.
    const uint32_t field = fromFileOrder(src.tif, e.valueOrOffset);
    std::memcpy(buffer, &field, e.count);
    return 1;
}

double readEntryRational(EntrySource& src, const DirEntry& e)
{
    uint32_t parts[2];  // the entry holds one value: the directory reader checked its count
    if (readEntryData(src, e, parts) == 0 || parts[1] == 0) return 1.0;
    return static_cast<double>(parts[0]) / static_cast<double>(parts[1]);
}

int readEntryShorts(EntrySource& src, const DirEntry& e, uint16_t* buffer)
{
    if (e.count > 2) return readEntryData(src, e, buffer) != 0;
    // The bytes 00 08 00 10 of a big-endian file arrive as 0x00080010, so 8 is the high half; the
    // little-endian bytes 08 00 10 00 arrive as 0x00100008, with 8 in the low half.
    const auto high = static_cast<uint16_t>(e.valueOrOffset >> 16);
    const auto low = static_cast<uint16_t>(e.valueOrOffset & 0xFFFF);
    // The first value stands first in the field: the high half of a big-endian number.
    const bool bigEndian = swapsBytes(src.tif);
    if (e.count >= 1) buffer[0] = bigEndian ? high : low;
    if (e.count == 2) buffer[1] = bigEndian ? low : high;
    return 1;
}

int readEntryLongs(EntrySource& src, const DirEntry& e, uint32_t* buffer)
{
    // A count of 0 goes on to readEntryData and fails there, whereas readEntryShorts accepts it
    // and stores nothing.
    if (e.count == 1) {
        buffer[0] = e.valueOrOffset;
        return 1;
    }
    return readEntryData(src, e, buffer) != 0;
}
