// A read-only in-memory QvStream whose call number k (every kind counts, from 0) fails, in one
// of two ways: Refuse (open and hold give 0, a read transfers nothing, a seek stays where it was
// and reports a position other than the one asked, close gives 0) or Elsewhere (a read comes up
// short by half, a seek lands one byte beyond the position asked; open, hold and close as Refuse).
// size and mode never fail. It also checks the bracket the module promises: while the stream is
// open, every read, seek and size lies within the open (until the reader's release) or a hold.
#ifndef TESTS_FAULTS_FAULTY_STREAM_H
#define TESTS_FAULTS_FAULTY_STREAM_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shell/qv_interfaces.h"

class FaultyStream : public QvStream {
public:
    enum class Fault { Refuse, Elsewhere };

    FaultyStream(const std::vector<uint8_t>& bytes, uint64_t failAt, Fault fault)
        : data_(bytes), failAt_(failAt), fault_(fault)
    {
    }
    virtual ~FaultyStream() = default;

    uint64_t calls() const { return calls_; }
    bool faultHit() const { return calls_ > failAt_; }
    int holdDepth() const { return depth_; }
    bool isOpen() const { return open_; }
    const char* bracketViolation() const { return violation_; }

    int32_t open(int32_t) override
    {
        if (failsNow()) return 0;
        open_ = true;
        position_ = 0;
        depth_ = 1;  // usable until the reader's release at the end of its open
        return 1;
    }
    int32_t hold() override
    {
        if (failsNow()) return 0;
        ++depth_;
        return 1;
    }
    uint32_t read(void* buffer, uint32_t count) override
    {
        inUse("read outside a hold");
        uint32_t n =
            position_ < data_.size()
                ? static_cast<uint32_t>(std::min<uint64_t>(count, data_.size() - position_))
                : 0;
        if (failsNow()) n = fault_ == Fault::Refuse ? 0 : n / 2;
        if (n != 0) std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        return n;
    }
    uint32_t write(const void*, uint32_t) override
    {
        failsNow();
        violation("write to a read-only stream");
        return 0;
    }
    uint32_t seek(int32_t offset, int32_t whence) override
    {
        inUse("seek outside a hold");
        const uint64_t target = whence == 0 ? uint64_t{static_cast<uint32_t>(offset)}
                                            : uint64_t{position_} + static_cast<int64_t>(offset);
        if (failsNow()) {
            // Either way the position reported is not the one asked for: a stream that claims
            // the position asked while standing elsewhere cannot be told from a good one.
            if (fault_ == Fault::Refuse) return static_cast<uint32_t>(target + 1);
            position_ = static_cast<uint32_t>(target + 1);
            return position_;
        }
        position_ = static_cast<uint32_t>(target);
        return position_;
    }
    void release() override
    {
        failsNow();
        if (--depth_ < 0) violation("release without hold");
    }
    int32_t close() override
    {
        const bool fails = failsNow();
        if (!open_) violation("close of a stream not open");
        open_ = false;
        depth_ = 0;
        return fails ? 0 : 1;
    }
    uint32_t size() override
    {
        inUse("size outside a hold");
        failsNow();
        return static_cast<uint32_t>(data_.size());
    }
    uint32_t mode() override
    {
        failsNow();
        return 0;
    }

private:
    bool failsNow() { return calls_++ == failAt_; }
    void inUse(const char* what)
    {
        if (open_ && depth_ <= 0) violation(what);
    }
    void violation(const char* what)
    {
        if (violation_ == nullptr) violation_ = what;
    }

    const std::vector<uint8_t>& data_;
    uint64_t failAt_;
    Fault fault_;
    uint64_t calls_ = 0;
    uint32_t position_ = 0;
    bool open_ = false;
    int depth_ = 0;
    const char* violation_ = nullptr;
};

#endif
