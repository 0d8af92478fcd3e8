// A QvStream over a file, buffered for the module's pattern of many small reads in order.
#ifndef HOST_SESSION_FILE_STREAM_H
#define HOST_SESSION_FILE_STREAM_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/qv_interfaces.h"

class FileStream : public QvStream {
public:
    // Opens path for reading (mode 0) or reading and writing (modes 1 to 3; 2 and 3 create
    // the file, 3 empties it). Null with a message in error when the file cannot be opened.
    static std::unique_ptr<FileStream> openFile(const std::string& path, uint32_t mode,
                                                std::string& error);
    virtual ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    int32_t open(int32_t request) override;  // positions at offset 0
    int32_t hold() override { return 1; }
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    // From the start the offset is taken as unsigned, so files of 2 to 4 GiB work; like lseek,
    // a seek past the end succeeds, and reads there return nothing. whence 2: from the end.
    uint32_t seek(int32_t offset, int32_t whence) override;
    void release() override {}
    int32_t close() override { return 1; }
    uint32_t size() override;
    uint32_t mode() override { return mode_; }

private:
    struct Handle;
    FileStream(std::unique_ptr<Handle> handle, uint32_t mode, uint64_t size);
    // A copy of one 64 KiB block of the file (the bytes from a multiple of 64 KiB on).
    struct Window {
        std::vector<uint8_t> bytes;
        uint64_t start = 0;
        uint32_t length = 0;  // 0: holds nothing
        uint64_t lastUse = 0;
    };
    const Window* holding(uint64_t position);
    const Window* fill(uint64_t position);

    std::unique_ptr<Handle> handle_;
    uint32_t mode_;
    uint64_t size_;
    uint32_t position_ = 0;
    // A few read windows, the least recently used refilled: a walk that goes back and forth
    // between a file's directories and its image data finds both here.
    Window windows_[4];
    uint64_t uses_ = 0;
};

#endif
