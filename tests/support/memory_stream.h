// An in-memory QvStream for tests: it records every call the module makes, and can be told to
// fail a chosen call, lie about its size or position, or come up short at a given byte.
#ifndef TESTS_MEMORY_STREAM_H
#define TESTS_MEMORY_STREAM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/qv_interfaces.h"

struct StreamCall {
    enum Kind { Open, Hold, Read, Write, Seek, Release, Close, Size, Mode };
    Kind kind;
    int64_t first = 0;  // open: request; read/write: count; seek: offset (as unsigned for whence 0)
    int64_t second = 0;  // seek: whence; read/write: position before the call
    int64_t result = 0;  // what the call returned (0 for release)
};

std::string describe(const StreamCall& call);  // "seek(100, 0) -> 100", for failure messages

class MemoryStream : public QvStream {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes = {}, uint32_t mode = 0);
    virtual ~MemoryStream() = default;

    int32_t open(int32_t request) override;
    int32_t hold() override;
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    uint32_t seek(int32_t offset, int32_t whence) override;
    void release() override;
    int32_t close() override;
    uint32_t size() override;
    uint32_t mode() override;

    // Contents and position.
    const std::vector<uint8_t>& bytes() const { return data_; }
    uint32_t position() const { return position_; }
    void setPosition(uint32_t position) { position_ = position; }

    // The calls made so far, oldest first.
    const std::vector<StreamCall>& calls() const { return calls_; }
    size_t count(StreamCall::Kind kind) const;
    void clearCalls()
    {
        calls_.clear();
        callIndex_ = 0;
    }
    std::string callLog() const;  // one describe() per line

    // State the tests look at.
    bool isOpen() const { return open_; }
    int holdDepth() const { return holdDepth_; }  // holds minus releases
    int closeCount() const { return closeCount_; }

    // Faults. The call counter counts every call of every kind from construction (or from the
    // last clearCalls), starting at 0.
    // failCall(k): call k fails: open/hold give 0, read/write transfer nothing and give 0,
    // seek leaves the position and gives the position asked + 1 (never the one asked), size and
    // mode are unaffected.
    void failCall(size_t index) { failAt_ = index; }
    // The next seek from the start to this offset fails as failCall makes a seek fail: a
    // fault by place rather than by call number.
    void failSeekTo(uint32_t offset)
    {
        failSeekTo_ = offset;
        failsSeekTo_ = true;
    }
    // Reads stop at this offset, as if the stream ended there (size still reports the truth).
    void endReadsAt(uint32_t offset) { readLimit_ = offset; }
    void setReportedSize(uint32_t size)
    {
        reportedSize_ = size;
        hasReportedSize_ = true;
    }
    void setOpenResult(int32_t result) { openResult_ = result; }
    void setHoldResult(int32_t result) { holdResult_ = result; }
    void setCloseResult(int32_t result) { closeResult_ = result; }
    void setMode(uint32_t mode) { mode_ = mode; }

private:
    bool failsNow();  // consumes the call index; true when this call must fail
    void record(StreamCall::Kind kind, int64_t first, int64_t second, int64_t result);

    std::vector<uint8_t> data_;
    uint32_t position_ = 0;
    uint32_t mode_;
    std::vector<StreamCall> calls_;
    size_t callIndex_ = 0;
    size_t failAt_ = SIZE_MAX;
    uint32_t failSeekTo_ = 0;
    bool failsSeekTo_ = false;
    uint32_t readLimit_ = UINT32_MAX;
    uint32_t reportedSize_ = 0;
    bool hasReportedSize_ = false;
    int32_t openResult_ = 1;
    int32_t holdResult_ = 1;
    int32_t closeResult_ = 1;
    bool open_ = false;
    int holdDepth_ = 0;
    int closeCount_ = 0;
};

#endif
