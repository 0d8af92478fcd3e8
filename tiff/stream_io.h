// Stream access as the core counts it: a seek or read succeeds only when the stream reports
// exactly the position or byte count asked for.
#ifndef TIFF_STREAM_IO_H
#define TIFF_STREAM_IO_H

#include <cstdint>

#include "../shell/qv_interfaces.h"
#include "tiff_file.h"

constexpr int32_t SEEK_FROM_START = 0;
constexpr int32_t SEEK_FROM_CURRENT = 1;

// The host takes a seek offset from the start as unsigned 32-bit.
[[nodiscard]] inline bool seekTo(TiffFile* tif, uint32_t position)
{
    return tif->stream->seek(static_cast<int32_t>(position), SEEK_FROM_START) == position;
}

[[nodiscard]] inline bool readExact(TiffFile* tif, void* buffer, uint32_t count)
{
    return tif->stream->read(buffer, count) == count;
}

#endif
