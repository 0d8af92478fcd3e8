#include "entry_reader.h"

#include <cstring>

#include "byte_order.h"
#include "sizes.h"
#include "stream_io.h"
#include "tags.h"

uint32_t readEntryDataOutsideWindow(EntrySource& src, const DirEntry& e, void* buffer)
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
        const bool there = src.position == e.valueOrOffset;
        src.position = POSITION_UNKNOWN;
        if (!there && !seekTo(src.tif, e.valueOrOffset)) return 0;
        if (!readExact(src.tif, buffer, static_cast<uint32_t>(size))) return 0;
        src.position = uint64_t{e.valueOrOffset} + size;
    }
    toHostOrder(src.tif, e, buffer);
    return static_cast<uint32_t>(size);
}
