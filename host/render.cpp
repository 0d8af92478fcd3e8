/*
 * Renders the images of a TIFF file to PNG files, one after another on the calling thread.
 * renderFile opens the file, visits its images, picks those the options ask for and passes them to
 * one ImageRendering, which gathers the geometry from the tags, checks the sizes, reads the stored
 * samples, converts and turns them, and writes the PNG. A problem travels as a string, empty for
 * none, and ends up in that image's report line while the visit goes on; a failed write is also
 * remembered and decides the final result.
 */
#include "render.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <new>
#include <utility>

#include "image_blocks.h"
#include "png_writer.h"
#include "terminal_text.h"
#include "utf8_names.h"

namespace {

// A display of progress for files of more images, or images of more pixels, than these.
constexpr uint32_t MANY_IMAGES = 20;
constexpr uint64_t MANY_PIXELS = uint64_t{1} << 24;

// a x b, or the largest value when that does not fit.
uint64_t timesOrMax(uint64_t a, uint64_t b)
{
    // Dividing tells beforehand whether the product would overflow; the test for zero keeps the
    // division defined.
    if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
    return a * b;
}

// Saturating, so that a term already at the largest value keeps the sum there instead of wrapping
// to a small one that would pass the memory limit.
uint64_t plusOrMax(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Rounds up: 1048576 bytes are 1 MiB, 1048577 are 2 MiB.
std::string mebibytes(uint64_t bytes)
{
    return std::to_string(bytes / (1 << 20) + (bytes % (1 << 20) != 0)) + " MiB";
}

// The geometry as the module answers it; or why the image cannot be rendered.
std::string askGeometry(QvImageReader& reader, bool bigEndian, const ImageStorage& storage,
                        RenderGeometry& g)
{
    const Answer width = ask(reader, 256), length = ask(reader, 257);
    if (!width.answered || !length.answered) return "it has no ImageWidth or ImageLength";
    const Answer photometric = ask(reader, 262);
    // Fax data without the tag is WhiteIsZero, the fax convention (0 bits are white runs).
    if (!photometric.answered && !isFax(storage)) return "it has no PhotometricInterpretation";
    g.width = width.slot.integer;
    g.length = length.slot.integer;
    g.photometric = photometric.answered ? photometric.slot.integer : 0;
    // The fallbacks of 1 here and below are TIFF's defaults: one bit, one sample, and samples
    // stored together rather than in separate planes.
    g.bitsPerSample = askInteger(reader, 258, 1);
    g.samplesPerPixel = askInteger(reader, 277, 1);
    g.separatePlanes = askInteger(reader, 284, 1) == 2;
    g.bigEndian = bigEndian;
    const Answer extra = ask(reader, 338);
    g.hasExtraSampleType = extra.answered;
    g.extraSampleType = extra.slot.integer;
    // Without the tag this is 0, for which render makes no turned copy and pixelBytes counts none.
    g.orientation = askInteger(reader, 274, 0);
    // A TIFF colour map is all reds, then all greens, then all blues, 2^bits 16-bit values of
    // each: 3 << 8 = 768 entries at 8 bits. They are copied, so g does not depend on the module's
    // pointer. Without a map the vector stays empty.
    if (g.photometric == 3 && g.bitsPerSample <= 8) {
        const Answer map = ask(reader, 320);
        if (map.answered && map.slot.pointer != nullptr) {
            const auto* entries = static_cast<const uint16_t*>(map.slot.pointer);
            g.colormap.assign(entries, entries + (size_t{3} << g.bitsPerSample));
        }
    }
    return renderProblem(g);
}

// The bytes of pixels held at once: stored samples, a block's rows, one row's samples
// unpacked, the picture, and its turned copy.
uint64_t pixelBytes(const RenderGeometry& g, const ImageStorage& storage)
{
    const uint64_t stored = timesOrMax(timesOrMax(planeRowBytes(g), g.length), planeCount(g));
    // Four bytes for each unpacked sample of one row: a width of 1000 with 3 samples takes 12000.
    const uint64_t unpacked = timesOrMax(uint64_t{4} * g.width, g.samplesPerPixel);
    uint64_t picture = timesOrMax(timesOrMax(g.width, g.length), pictureChannels(g));
    if (g.orientation != 0) picture = timesOrMax(picture, 2);
    return plusOrMax(plusOrMax(plusOrMax(stored, picture), unpacked), blockBufferBytes(g, storage));
}

const char* channelsName(uint32_t channels)
{
    static constexpr const char* names[] = {"", "grey", "grey and alpha", "RGB", "RGBA"};
    return channels <= 4 ? names[channels] : "";
}

// A TIFF file begins with MM when big-endian and II when little-endian. The stream is put back to
// its start for whoever reads next; a file too short for the two bytes counts as little-endian.
bool fileStartsBigEndian(QvStream& stream)
{
    char magic[2] = {0, 0};
    stream.seek(0, 0);
    const bool read = stream.read(magic, 2) == 2;
    stream.seek(0, 0);
    return read && magic[0] == 'M' && magic[1] == 'M';
}

// Renders the current image; the text after "image k (page p): " on its report line.
class ImageRendering {
public:
    ImageRendering(QvImageReader& reader, bool bigEndian, uint64_t fileSize,
                   const RenderOptions& options)
        : reader_(reader), bigEndian_(bigEndian), fileSize_(fileSize), options_(options)
    {
    }

    // Whether the PNG could not be written (line then says so).
    bool writeFailed = false;

    // Refusals come before the samples are read, so an image with impossible or too large
    // dimensions costs no pixel buffers. The text returned is the whole outcome for the report,
    // success or not.
    std::string render(const std::string& path, const std::string& label)
    {
        const ImageStorage storage = askStorage(reader_);
        RenderGeometry g;
        std::string problem = askGeometry(reader_, bigEndian_, storage, g);
        // Stored rows take their bytes in the file; compressed data is meant to be smaller.
        if (problem.empty() && !storage.compressed &&
            timesOrMax(timesOrMax(planeRowBytes(g), g.length), planeCount(g)) >
                timesOrMax(4, fileSize_) + 4096)
            problem = "its rows need more bytes than the file holds";
        // Never more than half of what this process can address, whatever the option says.
        const uint64_t limit = std::min<uint64_t>(options_.pixelMemory, SIZE_MAX / 2);
        if (problem.empty() && pixelBytes(g, storage) > limit)
            problem = "it needs " + mebibytes(pixelBytes(g, storage)) +
                      " for its pixels, more than the limit of " + mebibytes(limit) +
                      " (--pixel-memory raises it)";
        if (!problem.empty()) return "not rendered: " + problem;

        // Widened before multiplying, since 65536 x 65536 would be 0 in 32 bits.
        const bool big = uint64_t{g.width} * g.length > MANY_PIXELS;
        StoredImage stored;
        problem = readStoredImage(reader_, g, storage, bigEndian_, fileSize_, stored,
                                  [&](uint32_t rows) {
                                      if (big && options_.progress)
                                          options_.progress->show(
                                              label + ": row " + std::to_string(rows) + " of " +
                                              std::to_string(g.length));
                                  },
                                  options_.times ? &options_.times->decoding : nullptr);
        // One complete row is enough to go on with a partial picture; with none, the reason the
        // reading stopped becomes the reason for not rendering.
        if (problem.empty() && stored.rowsComplete == 0) problem = stored.stop;
        if (!problem.empty()) return "not rendered: " + problem;

        Picture picture = renderPixels(g, std::move(stored.planes));
        stored.planes = {};  // the samples are no longer needed
        // Has to come before the turning: rowsComplete counts rows as stored, and after a quarter
        // turn the missing ones would be columns.
        whitenRowsFrom(picture, stored.rowsComplete);
        if (g.orientation != 0) picture = applyOrientation(picture, g.orientation);
        std::string error;
        const auto started = std::chrono::steady_clock::now();
        const bool written = writePng(path, picture, error);
        if (options_.times)
            options_.times->pngWriting +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Set here and not reset for later images, so a single failed write still shows once the
        // visit is over.
        if (!written) {
            writeFailed = true;
            return "not written: " + forTerminal(error);
        }
        // These are the sizes after turning, possibly swapped against the stored ones, while the
        // note counts stored rows and so gets g.length.
        std::string line = std::to_string(picture.width) + " x " +
                           std::to_string(picture.height) + " " +
                           channelsName(picture.channels) + " -> " + forTerminal(path);
        return line + note(stored, g.length);
    }

private:
    // What the picture lacks: the missing rows, corrupt rows the decoder replaced.
    static std::string note(const StoredImage& stored, uint32_t length)
    {
        // The subtraction below cannot wrap, as render has already refused an image without a
        // complete row. With 40 rows of 100 the text begins "rows 0 to 39 of 100".
        std::string note;
        if (stored.rowsComplete < length)
            note = "rows 0 to " + std::to_string(stored.rowsComplete - 1) + " of " +
                   std::to_string(length) + ": " + stored.stop + "; the rest is white";
        if (stored.badRows > 0)
            note += (note.empty() ? "" : "; ") + std::to_string(stored.badRows) +
                    " corrupt row(s) of fax data show the row above them";
        return note.empty() ? "" : " (" + note + ")";
    }

    QvImageReader& reader_;
    bool bigEndian_;
    uint64_t fileSize_;
    const RenderOptions& options_;
};

}  // namespace

RenderResult renderFile(LoadedModule& module, QvStream& stream, const std::string& dir,
                        const RenderOptions& options, std::ostream& report, std::string& error)
{
    // Raw blocks are handed out as stored, so 16- and 32-bit samples are in the file's byte
    // order, which the interfaces do not tell.
    const bool bigEndian = fileStartsBigEndian(stream);
    ReaderSession session = openReader(module, stream);
    QvImageReader& reader = *session.reader;
    if (!session.opened) {
        error = "the file is not a TIFF file the module opens";
        return RenderResult::NotOpened;
    }
    std::error_code made;
    const std::filesystem::path folder = pathFromUtf8(dir);
    // A directory that already exists is no error here.
    std::filesystem::create_directories(folder, made);
    if (made) {
        reader.close();
        error = "cannot create " + dir + ": " + made.message();
        return RenderResult::WriteFailed;
    }
    const uint64_t fileSize = stream.size();
    const uint32_t pages = askInteger(reader, QV_KEY_PAGE_COUNT, 1);
    const bool selected = options.page != 0 || options.reduced;
    ImageRendering rendering(reader, bigEndian, fileSize, options);
    int image = 0;
    bool found = false;
    visitImages(reader, [&](int32_t page, bool reduced) {
        // Counted before the selection, so image 3 is named image3.png whether it is rendered
        // alone or with the others.
        const int k = image++;
        // With reduced set, full-size images are skipped. With a page set, reduced images and
        // other pages are skipped, and so is anything after the first match.
        if (selected && (options.reduced ? !reduced : reduced || page != options.page || found))
            return;
        // Set before rendering, so an image that exists but cannot be rendered is not reported as
        // missing.
        found = true;
        const std::string label = "image " + std::to_string(k) + " (page " +
                                  std::to_string(page) + (reduced ? ", reduced" : "") + ")";
        if (options.progress && pages > MANY_IMAGES)
            options.progress->show(label + " of " + std::to_string(pages) + " pages");
        const std::string path = utf8FromPath(folder / ("image" + std::to_string(k) + ".png"));
        std::string line;
        // Running out of memory costs this image alone; the visit goes on with the next.
        try {
            line = rendering.render(path, label);
        } catch (const std::bad_alloc&) {
            line = "not rendered: there is not enough memory for its pixels";
        }
        // The progress line goes first, or the report could land on the same terminal line.
        if (options.progress) options.progress->clear();
        report << label << ": " << line << "\n" << std::flush;
    });
    reader.close();
    // Without a selection, a file in which no image is visited still counts as done.
    if (!found && selected) {
        error = options.reduced ? "the file has no reduced-resolution image"
                                : "the file has no page " + std::to_string(options.page) +
                                      " (its pages: " + std::to_string(pages) + ")";
        return RenderResult::NoSuchImage;
    }
    if (rendering.writeFailed) {
        error = "cannot write into " + dir;
        return RenderResult::WriteFailed;
    }
    return RenderResult::Done;
}
