// Where render's PNGs go in tests and fuzz targets: into memory, by path, each file's bytes kept
// once its sink is closed, as a file is.
#ifndef TESTS_SUPPORT_MEMORY_SINKS_H
#define TESTS_SUPPORT_MEMORY_SINKS_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/support/byte_sink.h"

// The PNGs a run writes, by path; sinks on any thread add to it.
struct WrittenFiles {
    std::mutex mutex;
    std::map<std::string, std::vector<uint8_t>> files;
};

class MemorySink : public ByteSink {
public:
    MemorySink(WrittenFiles& written, std::string path) : written_(written), path_(std::move(path))
    {
    }
    bool write(const uint8_t* data, size_t size) override
    {
        bytes_.insert(bytes_.end(), data, data + size);
        return true;
    }
    // Only a closed sink keeps its bytes, as a file does.
    bool close() override
    {
        const std::lock_guard<std::mutex> lock(written_.mutex);
        written_.files[path_] = std::move(bytes_);
        return true;
    }
    std::string error() const override { return {}; }

private:
    WrittenFiles& written_;
    std::string path_;
    std::vector<uint8_t> bytes_;
};

#endif
