// A QvStream compiled in Microsoft mode whose operations reach the MinGW half's file.
#ifndef TESTS_WINDOWS_MSVC_HOST_BRIDGED_STREAM_H
#define TESTS_WINDOWS_MSVC_HOST_BRIDGED_STREAM_H

#include "bridge.h"

class BridgedStream final : public QvStream {
public:
    explicit BridgedStream(void* file) : file_(file) {}

    int32_t open(int32_t request) override;
    int32_t hold() override;
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    uint32_t seek(int32_t offset, int32_t whence) override;
    void release() override;
    int32_t close() override;
    uint32_t size() override;
    uint32_t mode() override;

private:
    void* file_;
};

#endif
