/*
 * Decodes a file through a module loaded once per process, passing its bytes from memory to a
 * reader session, then to the block decoder; a step that fails early leaves the results empty.
 */
#include "module_file.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "host/session/buffer_stream.h"
#include "host/session/reader_session.h"

namespace {

LoadedModule* module(std::string& error)
{
    static std::string loadError;
    // Initialised on the first call only, so a failed load is not retried and loadError keeps its
    // message for later calls.
    static std::unique_ptr<LoadedModule> loaded = LoadedModule::load(QV_MODULE_PATH, loadError);
    error = loadError;
    return loaded.get();
}

}  // namespace

bool DecodedFile::allComplete() const
{
    for (const BlockResult& r : results)
        if (!r.whole()) return false;
    // No results means nothing was decoded, which must not pass as complete.
    return !results.empty();
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DecodedFile decodeFile(const std::string& path)
{
    DecodedFile f;
    LoadedModule* m = module(f.error);
    if (m == nullptr) return f;
    const std::vector<uint8_t> bytes = readBytes(path);
    // A missing file arrives here as zero bytes; the check also keeps bytes[0] below in range.
    if (bytes.size() < 8) {
        f.error = "cannot read " + path;
        return f;
    }
    BufferStream stream(bytes.data(), bytes.size());
    ReaderSession session = openReader(*m, stream);
    if (!session.opened) {
        f.error = "the module does not open " + path;
        return f;
    }
    // A TIFF starting with 'M' is big-endian.
    if (readModuleImage(*session.reader, bytes[0] == 'M', f.image, f.error))
        f.results = decodeModuleImage(f.image, f.picture);
    session.reader->close();
    return f;
}
