/*
 * Serves a byte vector as a stream whose calls are logged and can be made to fail on demand. Each
 * stream call takes one number from a shared counter, does its work or its failure, then appends
 * its arguments and result to the log. Reads, writes and seeks share one position, and the log
 * turns into text for failure messages. Nothing here locks, so one stream belongs to one thread at
 * a time.
 */
#include "memory_stream.h"

#include <algorithm>
#include <cstring>
#include <sstream>

std::string describe(const StreamCall& call)
{
    std::ostringstream out;
    switch (call.kind) {
    case StreamCall::Open: out << "open(" << call.first << ")"; break;
    case StreamCall::Hold: out << "hold()"; break;
    case StreamCall::Read: out << "read(" << call.first << ") at " << call.second; break;
    case StreamCall::Write: out << "write(" << call.first << ") at " << call.second; break;
    case StreamCall::Seek: out << "seek(" << call.first << ", " << call.second << ")"; break;
    case StreamCall::Release: out << "release()"; break;
    case StreamCall::Close: out << "close()"; break;
    case StreamCall::Size: out << "size()"; break;
    case StreamCall::Mode: out << "mode()"; break;
    }
    if (call.kind != StreamCall::Release) out << " -> " << call.result;
    return out.str();
}

MemoryStream::MemoryStream(std::vector<uint8_t> bytes, uint32_t mode)
    : data_(std::move(bytes)), mode_(mode)
{
}

// Advances the counter even when nothing fails, so each stream call must come here exactly once or
// later calls shift their numbers. The default failAt_ of SIZE_MAX is a number no real run
// reaches.
bool MemoryStream::failsNow() { return callIndex_++ == failAt_; }

void MemoryStream::record(StreamCall::Kind kind, int64_t first, int64_t second, int64_t result)
{
    calls_.push_back(StreamCall{kind, first, second, result});
}

int32_t MemoryStream::open(int32_t request)
{
    const int32_t result = failsNow() ? 0 : openResult_;
    if (result != 0) {
        open_ = true;
        position_ = 0;
    }
    record(StreamCall::Open, request, 0, result);
    return result;
}

int32_t MemoryStream::hold()
{
    const int32_t result = failsNow() ? 0 : holdResult_;
    if (result != 0) ++holdDepth_;
    record(StreamCall::Hold, 0, 0, result);
    return result;
}

uint32_t MemoryStream::read(void* buffer, uint32_t count)
{
    const uint32_t at = position_;
    uint32_t done = 0;
    if (!failsNow()) {
        // The sum is 64-bit so that a large count can't wrap. With 10 bytes, a read limit of 6,
        // position 4 and count 8, end is 6 and 2 bytes are copied; from position 7, end is below
        // at and nothing is.
        const uint64_t end =
            std::min<uint64_t>(std::min<uint64_t>(data_.size(), readLimit_), uint64_t{at} + count);
        if (end > at) {
            done = static_cast<uint32_t>(end - at);
            std::memcpy(buffer, data_.data() + at, done);
            position_ += done;
        }
    }
    record(StreamCall::Read, count, at, done);
    return done;
}

uint32_t MemoryStream::write(const void* buffer, uint32_t count)
{
    const uint32_t at = position_;
    uint32_t done = 0;
    if (!failsNow()) {
        const uint64_t end = uint64_t{at} + count;
        // Writing beyond the end fills the gap with zeros: 2 bytes at position 6 of a 4-byte
        // stream make it 8 long.
        if (end > data_.size()) data_.resize(end);
        std::memcpy(data_.data() + at, buffer, count);
        position_ += count;
        done = count;
    }
    record(StreamCall::Write, count, at, done);
    return done;
}

uint32_t MemoryStream::seek(int32_t offset, int32_t whence)
{
    // From the start, the offset's bits count as unsigned, so -1 asks for 4294967295; otherwise it
    // stays signed and can move back.
    const int64_t asked = whence == 0 ? int64_t{static_cast<uint32_t>(offset)} : offset;
    uint32_t result;
    bool fails = failsNow();
    // Tested after failsNow() so the call number is used up either way; the fault clears itself,
    // and a second seek there succeeds.
    if (failsSeekTo_ && whence == 0 && asked == int64_t{failSeekTo_}) {
        fails = true;
        failsSeekTo_ = false;
    }
    const int64_t target = whence == 0 ? asked : int64_t{position_} + offset;
    // Position 3 with offset -5 gives -2, which is held at 0.
    const auto reached = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, UINT32_MAX));
    if (fails) {
        result = reached + 1;  // never the position asked for; the stream stays where it was
    } else {
        // Like lseek, a seek past the end succeeds; reads there return nothing.
        position_ = reached;
        result = position_;
    }
    record(StreamCall::Seek, asked, whence, result);
    return result;
}

void MemoryStream::release()
{
    failsNow();
    --holdDepth_;
    record(StreamCall::Release, 0, 0, 0);
}

int32_t MemoryStream::close()
{
    const int32_t result = failsNow() ? 0 : closeResult_;
    // Closed and counted even when the result reports failure.
    open_ = false;
    ++closeCount_;
    record(StreamCall::Close, 0, 0, result);
    return result;
}

uint32_t MemoryStream::size()
{
    failsNow();
    // A false size changes only this answer; reads still go by data_.
    const uint32_t result = hasReportedSize_ ? reportedSize_ : static_cast<uint32_t>(data_.size());
    record(StreamCall::Size, 0, 0, result);
    return result;
}

uint32_t MemoryStream::mode()
{
    failsNow();
    record(StreamCall::Mode, 0, 0, mode_);
    return mode_;
}

size_t MemoryStream::count(StreamCall::Kind kind) const
{
    return static_cast<size_t>(std::count_if(
        calls_.begin(), calls_.end(), [kind](const StreamCall& c) { return c.kind == kind; }));
}

std::string MemoryStream::callLog() const
{
    std::string log;
    for (const StreamCall& call : calls_) log += describe(call) + "\n";
    return log;
}
