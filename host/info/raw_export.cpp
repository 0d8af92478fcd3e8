/*
 * Copies an image file's stored blocks, still compressed, into one file per block and lists them
 * in a JSON manifest. exportRawBlocks opens a reader, visits the images, asks for each one's table
 * of block sizes and reads the blocks one by one into a buffer that writeWhole puts on disk. The
 * manifest grows in memory during the visit and is written last, so its presence means the visit
 * ran to its end. Trouble with a single block is noted in the outcome and the export goes on; an
 * interruption or an unusable folder ends it.
 */
#include "host/info/raw_export.h"

#include <memory>
#include <vector>

#include "host/info/json_text.h"
#include "host/session/file_header.h"
#include "host/session/reader_session.h"
#include "host/support/atomic_file.h"
#include "host/support/terminal_text.h"
#include "host/support/utf8_names.h"

namespace {

// Writes bytes to path in folder, whole or not at all; false with why in error.
bool writeWhole(OutputFolder& folder, const std::string& path, const uint8_t* bytes, size_t size,
                std::string& error)
{
    // The folder is asked for before every file, so an export that writes nothing creates nothing.
    if (!folder.make(error)) return false;
    const std::unique_ptr<AtomicFile> file = AtomicFile::create(path, error);
    if (!file) return false;
    // Success needs close as well as write: an error that shows up on closing counts as a file not
    // written.
    if (file->write(bytes, size) && file->close()) return true;
    error = file->error();
    return false;
}

// "1 block", "2 blocks".
std::string counted(uint64_t count, const char* thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

}  // namespace

RunOutcome exportRawBlocks(LoadedModule& module, QvStream& stream, const std::string& dir,
                           const std::atomic<int>* interruption, std::ostream& report,
                           std::string& error)
{
    RunOutcome outcome;
    ReaderSession session = openReader(module, stream);
    QvImageReader* reader = session.reader.get();
    if (!session.opened) {
        error = whyNotOpened(session, stream);
        // A file the module does not open counts as Partial, not Failed, and no folder is made for
        // it.
        outcome.note(Shortfall::Partial);
        return outcome;
    }
    const auto inFolder = [&](const std::string& name) {
        return utf8FromPath(pathFromUtf8(dir) / pathFromUtf8(name));
    };
    OutputFolder output(dir);  // made for the first file
    const uint64_t fileSize = stream.size();
    Json manifest = Json::array();
    int image = 0;
    uint64_t written = 0, unreadable = 0, notWritten = 0;
    visitImages(*reader, [&](int32_t page, bool reduced) {
        const std::string label = "image " + std::to_string(image) + " (page " +
                                  std::to_string(page) + (reduced ? ", reduced" : "") + ")";
        const Answer compression = ask(*reader, 259);
        // Turned into a JSON value here, so the manifest entries hold their own text and not the
        // module's pointer.
        const Json compressionText =
            compression.answered ? textValue(static_cast<const char*>(compression.slot.pointer))
                                 : Json(nullptr);
        const Answer counts = ask(*reader, 279);
        // Without a table of sizes the image has no blocks to export, but it still takes a number
        // in the visit order.
        const uint64_t blocks = counts.answered && counts.slot.pointer ? blockCount(*reader) : 0;
        for (uint64_t i = 0; i < blocks; ++i) {
            // This leaves the current image's loop alone. The visit goes on, and later images stop
            // here at their first block.
            if ((interruption && interruption->load() != 0) || output.failed()) break;
            const uint32_t bytes = static_cast<const uint32_t*>(counts.slot.pointer)[i];
            Json entry = {{"image", image}, {"page", page},   {"reduced", reduced},
                          {"block", i},     {"bytes", bytes}, {"compression", compressionText}};
            std::vector<uint8_t> buffer;
            int32_t result = 0;
            // A block said to be larger than the whole file cannot be stored in it. With a file of
            // 5000 bytes, a size of 6000 allocates nothing, leaves result at 0 and is reported as
            // unreadable.
            if (bytes <= fileSize) {
                buffer.resize(bytes);
                reader->hold();
                result = reader->readRawBlock(static_cast<uint32_t>(i), buffer.data());
                reader->release();
            }
            const std::string block = "block " + std::to_string(i);
            if (result == 1) {
                const std::string name =
                    "image" + std::to_string(image) + "-block" + std::to_string(i) + ".bin";
                std::string failure;
                if (writeWhole(output, inFolder(name), buffer.data(), buffer.size(), failure)) {
                    entry["file"] = name;
                    ++written;
                } else if (!output.failed()) {
                    // When the folder itself failed, nothing is said per block: the check after
                    // the visit reports it once.
                    entry["notWritten"] = true;
                    ++notWritten;
                    report << label << ": " << block << " not written: " << forTerminal(failure)
                           << "\n";
                    outcome.note(Shortfall::Failed);
                }
            } else {
                entry["error"] = true;
                ++unreadable;
                report << label << ": " << block << " cannot be read\n";
                outcome.note(Shortfall::Partial);
            }
            manifest.push_back(entry);
        }
        ++image;
    });
    reader->close();
    // Block files written before the interruption stay in the folder.
    if (interruption && interruption->load() != 0) {
        outcome.interruptedBy = interruption->load();
        report << "interrupted: no manifest.json written\n";
        return outcome;
    }
    // Without its folder nothing can be written: one message says so.
    std::string failure;
    // Also makes the folder when no block was written, so an image without blocks still gets a
    // manifest, an empty array.
    if (!output.make(failure)) {
        error = failure;
        outcome.note(Shortfall::Failed);
        return outcome;
    }
    // With replace, bytes that are not valid UTF-8 become U+FFFD; the library's default handler
    // would throw.
    const std::string text = manifest.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    if (!writeWhole(output, inFolder("manifest.json"),
                    reinterpret_cast<const uint8_t*>(text.data()), text.size(), failure)) {
        report << "manifest.json not written: " << forTerminal(failure) << "\n";
        outcome.note(Shortfall::Failed);
        return outcome;
    }
    report << "raw: " << counted(written, "block") << " of " << counted(image, "image")
           << " written to " << forTerminal(dir)
           << (unreadable ? ", " + std::to_string(unreadable) + " unreadable" : "")
           << (notWritten ? ", " + std::to_string(notWritten) + " not written" : "") << "\n";
    return outcome;
}
