// The position rules both host streams follow.
#ifndef HOST_SESSION_STREAM_POSITION_H
#define HOST_SESSION_STREAM_POSITION_H

#include <algorithm>
#include <cstdint>

// The position a seek moves to. whence 0 takes the offset from the start as unsigned, so
// files of 2 to 4 GiB work; 1 is from the current position, 2 from the end. Like lseek, a
// seek past the end succeeds; reads there return nothing.
inline uint32_t seekTarget(uint32_t position, uint64_t size, int32_t offset, int32_t whence)
{
    if (whence == 0) return static_cast<uint32_t>(offset);
    const int64_t base = whence == 1 ? int64_t{position} : static_cast<int64_t>(size);
    return static_cast<uint32_t>(std::clamp<int64_t>(base + offset, 0, UINT32_MAX));
}

// A size as the stream interface reports it: at most 4 GiB - 1.
inline uint32_t reportedSize(uint64_t size)
{
    return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

#endif
