// Fuzz target: `qvhost render` as a whole over an in-memory file: every image through the
// module, the decoders, the pixel conversion and the PNG writer into memory, with one thread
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
#include "support/memory_sinks.h"
#include "support/module_exports.h"

namespace {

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
    WrittenFiles written;
};

void render(const uint8_t* data, size_t size, int jobs, Run& run)
{
    BufferStream stream(data, size);
    RenderOptions options;
    options.maxPixels = 1 << 18;
    options.pixelMemory = 16 << 20;
    options.eightBit = size % 5 == 0;  // one input in five as 8-bit pictures
    options.jobs = jobs;
    options.pngBandBytes = 4096;  // small pictures of many bands
    options.bandBytes = 4096;     // of many bands decoded at once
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
    Run one, three;
    render(data, size, 1, one);
    render(data, size, 3, three);
    if (one.result != three.result || one.lines != three.lines || one.error != three.error ||
        one.written.files != three.written.files) {
        std::fprintf(stderr, "fuzz_render: three threads differ from one\n%s---\n%s",
                     one.lines.c_str(), three.lines.c_str());
        std::abort();
    }
    return 0;
}
