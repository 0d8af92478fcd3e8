// The host's stream over a Windows file opened for reading: the module reads every byte through
// it. Include <windows.h> (or kit_windows.h) first.
#ifndef KIT_FILE_STREAM_H
#define KIT_FILE_STREAM_H

#include "qv_interfaces.h"

class FileStream : public QvStream {
public:
    explicit FileStream(HANDLE file) : file_(file) {}

    // The module reads the header from where open leaves the stream: at its start.
    int32_t open(int32_t) override { return seek(0, 0) == 0; }
    int32_t hold() override { return 1; }
    uint32_t read(void* buffer, uint32_t count) override
    {
        DWORD done = 0;
        return ReadFile(file_, buffer, count, &done, nullptr) ? done : 0;
    }
    uint32_t write(const void*, uint32_t) override { return 0; }  // read-only
    uint32_t seek(int32_t offset, int32_t whence) override
    {
        // From the start the offset counts as unsigned 32-bit: give the high half as 0.
        LONG high = 0;
        return whence == 0 ? SetFilePointer(file_, offset, &high, FILE_BEGIN)
                           : SetFilePointer(file_, offset, nullptr, FILE_CURRENT);
    }
    void release() override {}
    int32_t close() override { return 1; }
    uint32_t size() override { return GetFileSize(file_, nullptr); }
    uint32_t mode() override { return 0; }

private:
    HANDLE file_;
};

#endif
