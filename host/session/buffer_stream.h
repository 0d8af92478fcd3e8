// A QvStream over bytes in memory: the file stream's behaviour without a file.
#ifndef HOST_SESSION_BUFFER_STREAM_H
#define HOST_SESSION_BUFFER_STREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/qv_interfaces.h"

class BufferStream : public QvStream {
public:
    // Owns a copy of the bytes; writable in modes 1 to 3.
    explicit BufferStream(std::vector<uint8_t> bytes, uint32_t mode = 0);
    // Reads bytes it does not own, which must outlive it; read-only.
    BufferStream(const uint8_t* data, size_t size);
    virtual ~BufferStream() = default;

    int32_t open(int32_t request) override;  // positions at offset 0
    int32_t hold() override { return 1; }
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    uint32_t seek(int32_t offset, int32_t whence) override;  // as the file stream's
    void release() override {}
    int32_t close() override { return 1; }
    uint32_t size() override;
    uint32_t mode() override { return mode_; }

    const uint8_t* data() const { return data_; }

private:
    std::vector<uint8_t> owned_;
    const uint8_t* data_;
    size_t size_;
    uint32_t mode_;
    uint32_t position_ = 0;
};

#endif
