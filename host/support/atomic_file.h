// A file written whole or not at all. Its bytes go to a temporary beside it
// (NAME.tmp-<pid>-<n>), every write checked; once the last is flushed and the file closed
// without error, the temporary is renamed to NAME in one step, replacing what was there (a
// symlink itself, never its target). A file that fails, or is destroyed before close, removes
// its temporary, and whatever was at NAME stays as it was.
#ifndef HOST_SUPPORT_ATOMIC_FILE_H
#define HOST_SUPPORT_ATOMIC_FILE_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/support/byte_sink.h"

class AtomicFile : public ByteSink {
public:
    // Opens the temporary for path (UTF-8), in a folder that exists. Null, with why in error
    // ("cannot write PATH: REASON"), when it cannot be made.
    static std::unique_ptr<AtomicFile> create(const std::string& path, std::string& error);
    ~AtomicFile() override;  // removes the temporary unless closed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool write(const uint8_t* data, size_t size) override;
    // Flushes, closes and renames; on any failure removes the temporary.
    bool close() override;
    std::string error() const override { return error_; }

    // The temporary's name, while there is one.
    const std::string& temporaryPath() const { return temporary_; }

private:
    struct Handle;
    AtomicFile(std::string path, std::string temporary, std::unique_ptr<Handle> handle);
    bool flush();
    // Records "VERB PATH ASIDE: the system's reason" and removes the temporary; false.
    bool fail(const char* verb, const char* aside = "");
    void abandon();

    std::string path_;
    std::string temporary_;
    std::unique_ptr<Handle> handle_;
    std::vector<uint8_t> buffer_;
    size_t buffered_ = 0;
    bool failed_ = false;
    bool closed_ = false;
    std::string error_;
};

// An output folder made when the first file is about to be written into it, not before (so that
// a run that writes nothing leaves no empty folder), once for every thread that asks.
class OutputFolder {
public:
    explicit OutputFolder(std::string path) : path_(std::move(path)) {}

    // Makes the folder and any missing above it, the first time. False, with why in error
    // ("cannot create FOLDER: REASON"), when it cannot be made, then and every time after.
    bool make(std::string& error);
    // Whether making it has failed.
    bool failed() const;

private:
    const std::string path_;
    mutable std::mutex mutex_;
    bool tried_ = false;
    std::string error_;  // empty once made
};

#endif
