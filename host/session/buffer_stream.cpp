/*
 * Serves stream reads and writes from memory through a pointer and a length, which refer either to
 * the object's own vector or to bytes the caller keeps. Reads, writes and seeks share one
 * position, which open puts back to 0.
 */
#include "host/session/buffer_stream.h"

#include <algorithm>
#include <cstring>

#include "host/session/stream_position.h"

// owned_ is declared before data_ and size_, so both are taken from the vector after the move.
BufferStream::BufferStream(std::vector<uint8_t> bytes, uint32_t mode)
    : owned_(std::move(bytes)), data_(owned_.data()), size_(owned_.size()), mode_(mode)
{
}

BufferStream::BufferStream(const uint8_t* data, size_t size) : data_(data), size_(size), mode_(0) {}

int32_t BufferStream::open(int32_t)
{
    position_ = 0;
    return 1;
}

uint32_t BufferStream::read(void* buffer, uint32_t count)
{
    if (position_ >= size_ || count == 0) return 0;  // count 0 may come with a null buffer
    const auto n = static_cast<uint32_t>(std::min<size_t>(count, size_ - position_));
    std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return n;
}

uint32_t BufferStream::write(const void* buffer, uint32_t count)
{
    if (mode_ == 0 || data_ != owned_.data() || count == 0) return 0;
    const size_t end = size_t{position_} + count;
    if (end > owned_.size()) owned_.resize(end);
    std::memcpy(owned_.data() + position_, buffer, count);
    // Growing may have moved the bytes, so the pointer and the length are taken again.
    data_ = owned_.data();
    size_ = owned_.size();
    position_ = static_cast<uint32_t>(end);
    return count;
}

uint32_t BufferStream::seek(int32_t offset, int32_t whence)
{
    position_ = seekTarget(position_, size_, offset, whence);
    return position_;
}

uint32_t BufferStream::size() { return reportedSize(size_); }
