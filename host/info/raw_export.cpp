#include "host/info/raw_export.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "host/info/json_text.h"
#include "host/session/reader_session.h"
#include "host/support/utf8_names.h"

bool exportRawBlocks(LoadedModule& module, QvStream& stream, const std::string& dir,
                     std::string& error)
{
    ReaderSession session = openReader(module, stream);
    QvImageReader* reader = session.reader.get();
    if (!session.opened) {
        error = "the file is not a TIFF file the module opens";
        return false;
    }
    const std::filesystem::path folder = pathFromUtf8(dir);
    std::filesystem::create_directories(folder);
    const uint64_t fileSize = stream.size();
    Json manifest = Json::array();
    int image = 0;
    bool written = true;
    visitImages(*reader, [&](int32_t page, bool reduced) {
        const Answer compression = ask(*reader, 259);
        const Json compressionText =
            compression.answered ? textValue(static_cast<const char*>(compression.slot.pointer))
                                 : Json(nullptr);
        const Answer counts = ask(*reader, 279);
        const uint64_t blocks = counts.answered && counts.slot.pointer ? blockCount(*reader) : 0;
        for (uint64_t i = 0; i < blocks; ++i) {
            const uint32_t bytes = static_cast<const uint32_t*>(counts.slot.pointer)[i];
            Json entry = {{"image", image}, {"page", page},   {"reduced", reduced},
                          {"block", i},     {"bytes", bytes}, {"compression", compressionText}};
            std::vector<uint8_t> buffer;
            int32_t result = 0;
            if (bytes <= fileSize) {
                buffer.resize(bytes);
                reader->hold();
                result = reader->readRawBlock(static_cast<uint32_t>(i), buffer.data());
                reader->release();
            }
            if (result == 1) {
                const std::string name =
                    "image" + std::to_string(image) + "-block" + std::to_string(i) + ".bin";
                std::ofstream out(folder / name, std::ios::binary);
                out.write(reinterpret_cast<const char*>(buffer.data()),
                          static_cast<std::streamsize>(buffer.size()));
                written = written && static_cast<bool>(out);
                entry["file"] = name;
            } else {
                entry["error"] = true;
            }
            manifest.push_back(entry);
        }
        ++image;
    });
    reader->close();
    std::ofstream out(folder / "manifest.json");
    out << manifest.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    if (!written || !out) {
        error = "cannot write into " + dir;
        return false;
    }
    return true;
}
