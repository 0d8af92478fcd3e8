// Fuzz target: `qvhost render` as a whole over an in-memory file: every image through the
// module, the decoders, the pixel conversion and the PNG writer into memory, with one worker
// and then with two, each with its own stream and reader. Small bounds on pixels and pixel
// memory keep each input quick. Both runs must tell the same lines and write the same PNGs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "host/render/render.h"
#include "host/session/buffer_stream.h"
#include "support/module_exports.h"

namespace {

// The PNGs a run writes, by path; each sink its own bytes, gathered when it is destroyed.
struct Written {
    std::mutex mutex;
    std::map<std::string, std::vector<uint8_t>> files;
};

class MemorySink : public ByteSink {
public:
    MemorySink(Written& written, std::string path) : written_(written), path_(std::move(path)) {}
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
    Written& written_;
    std::string path_;
    std::vector<uint8_t> bytes_;
};

LoadedModule& module()
{
    static const std::unique_ptr<LoadedModule> linked =
        LoadedModule::linked(moduleIdentify, newQvFileAnalyzer);
    return *linked;
}

// Where render would put its files: made once, and never written into.
const std::string& folder()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / "qv-fuzz-render").string();
    return path;
}

struct Run {
    RunOutcome result;
    std::string lines;
    std::string error;
    Written written;
};

void render(const uint8_t* data, size_t size, int jobs, Run& run)
{
    BufferStream stream(data, size);
    RenderOptions options;
    options.maxPixels = 1 << 18;
    options.pixelMemory = 16 << 20;
    options.eightBit = size % 5 == 0;  // one input in five as 8-bit pictures
    options.jobs = jobs;
    options.openStream = [&]() -> std::shared_ptr<QvStream> {
        return std::make_shared<BufferStream>(data, size);
    };
    options.createSink = [&](const std::string& path, std::string&) -> std::unique_ptr<ByteSink> {
        return std::make_unique<MemorySink>(run.written, path);
    };
    std::ostringstream lines;
    run.result = renderFile(module(), stream, folder(), options, lines, run.error);
    run.lines = lines.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu) return 0;
    Run one, two;
    render(data, size, 1, one);
    render(data, size, 2, two);
    if (one.result != two.result || one.lines != two.lines || one.error != two.error ||
        one.written.files != two.written.files) {
        std::fprintf(stderr, "fuzz_render: two workers differ from one\n%s---\n%s",
                     one.lines.c_str(), two.lines.c_str());
        std::abort();
    }
    return 0;
}
