#include "host/render/image_rendering.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "host/support/atomic_file.h"
#include "host/support/saturating.h"
#include "host/support/terminal_text.h"

namespace {

// Big images: named with their rows on the progress line.
constexpr uint64_t MANY_PIXELS = uint64_t{1} << 24;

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
    g.bitsPerSample = askInteger(reader, 258, 1);
    g.samplesPerPixel = askInteger(reader, 277, 1);
    g.separatePlanes = askInteger(reader, 284, 1) == 2;
    g.bigEndian = bigEndian;
    const Answer extra = ask(reader, 338);
    g.hasExtraSampleType = extra.answered;
    g.extraSampleType = extra.slot.integer;
    g.orientation = askInteger(reader, 274, 0);
    if (g.photometric == 3 && g.bitsPerSample <= 8) {
        const Answer map = ask(reader, 320);
        if (map.answered && map.slot.pointer != nullptr) {
            const auto* entries = static_cast<const uint16_t*>(map.slot.pointer);
            g.colormap.assign(entries, entries + (size_t{3} << g.bitsPerSample));
        }
    }
    return renderProblem(g);
}

// Whether the orientation needs the whole picture before its first row can be written: the
// top-bottom mirror and the rotations. As stored and the left-right mirror go out band by band.
bool needsWholePicture(const RenderGeometry& g) { return (g.orientation & 6) != 0; }

// The bytes of pixels held at once while the image renders in format: a band of stored samples,
// one row's samples unpacked, the PNG writer's bands, and a band of picture rows, or the whole
// picture and its turned copy.
uint64_t pixelBytes(const RenderGeometry& g, const ImageStorage& storage, const PictureFormat& f,
                    const RenderOptions& options)
{
    const uint64_t unpacked = timesOrMax(uint64_t{4} * g.width, g.samplesPerPixel);
    const uint64_t pictureRow = pictureRowBytes(g.width, f);
    const bool turns = (g.orientation & 4) != 0;
    const uint64_t shownRow = turns ? pictureRowBytes(g.length, f) : pictureRow;
    const uint64_t writer =
        PngWriter::heldBytes(shownRow, turns ? g.width : g.length, options.pngBandBytes);
    const uint64_t held = plusOrMax(plusOrMax(bandBytes(g, storage), unpacked), writer);
    if (!needsWholePicture(g)) return plusOrMax(held, timesOrMax(pictureRow, bandRows(g, storage)));
    const uint64_t picture = timesOrMax(pictureRow, g.length);
    const uint64_t turned = turns ? timesOrMax(shownRow, g.width) : picture;
    return plusOrMax(held, plusOrMax(picture, turned));
}

// The picture's format in words, as in "grey 1-bit" or "indexed 8-bit".
std::string formatName(const PictureFormat& f)
{
    static constexpr const char* names[] = {"", "grey", "grey and alpha", "RGB", "RGBA"};
    return std::string(f.indexed         ? "indexed"
                       : f.channels <= 4 ? names[f.channels]
                                         : "") +
           " " + std::to_string(f.depth) + "-bit";
}

}  // namespace

ImageRendering::ImageRendering(QvImageReader& reader, bool bigEndian, uint64_t fileSize,
                               const RenderOptions& options, PixelBudget& budget, WorkPool& pool)
    : reader_(reader), bigEndian_(bigEndian), fileSize_(fileSize), options_(options),
      budget_(budget), banding_{&pool, std::max<size_t>(options.pngBandBytes, 1)}
{
}

void RenderBuffers::keepAtMost(uint64_t bytes)
{
    uint64_t held = raw.capacity() + tile.capacity() + pictureBand.capacity();
    for (const auto& plane : planes) held += plane.capacity();
    if (held > bytes) *this = RenderBuffers();
}

// Renders image number image into path.
ImageResult ImageRendering::render(int image, const std::string& path)
{
    image_ = image;
    const ImageStorage storage = askStorage(reader_);
    RenderGeometry g;
    std::string problem = askGeometry(reader_, bigEndian_, storage, g);
    const uint64_t pixels = uint64_t{g.width} * g.length;
    if (problem.empty() && pixels > options_.maxPixels)
        problem = "it has " + std::to_string(pixels) + " pixels, more than the limit of " +
                  std::to_string(options_.maxPixels) + " (--max-pixels raises it)";
    // Stored rows take their bytes in the file; compressed data is meant to be smaller.
    if (problem.empty() && !storage.compressed &&
        timesOrMax(timesOrMax(planeRowBytes(g), g.length), planeCount(g)) >
            timesOrMax(4, fileSize_) + 4096)
        problem = "its rows need more bytes than the file holds";
    if (!problem.empty()) return {"not rendered: " + problem, Shortfall::Partial};
    const PictureFormat format = pictureFormat(g, options_.eightBit);
    // An indexed picture that lacks rows is made again in RGB; its bound is for that.
    const PictureFormat fallback = pictureFormat(g, true);
    const uint64_t needed =
        std::max(pixelBytes(g, storage, format, options_),
                 format.indexed ? pixelBytes(g, storage, fallback, options_) : 0);
    const uint64_t limit = budget_.bound();
    if (needed > limit)
        return {"not rendered: it needs " + mebibytes(needed) +
                    " for its pixels, more than the limit of " + mebibytes(limit) +
                    " (--pixel-memory raises it)",
                Shortfall::Partial};
    // The workers' pixels together stay within the bound: wait for a share of it.
    const PixelBudget::Share share(budget_, needed);
    bool lacksRows = false;
    ImageResult result = renderAs(path, g, storage, format, lacksRows);
    // No white is sure in a palette, so such a picture lacking rows is shown as RGB.
    if (lacksRows) result = renderAs(path, g, storage, fallback, lacksRows);
    buffers_.keepAtMost(KEPT_BUFFER_BYTES);
    png_.keepAtMost(KEPT_BUFFER_BYTES);
    return result;
}

bool ImageRendering::interrupted() const
{
    return options_.interruption && options_.interruption->load() != 0;
}

std::unique_ptr<ByteSink> ImageRendering::openSink(const std::string& path,
                                                   std::string& error) const
{
    return options_.createSink ? options_.createSink(path, error) : AtomicFile::create(path, error);
}

// Renders the image in format. Sets lacksRows, keeping no file, when an indexed picture lacks
// rows. A file is kept only once it is complete: one given up leaves nothing behind.
ImageResult ImageRendering::renderAs(const std::string& path, const RenderGeometry& g,
                                     const ImageStorage& storage, const PictureFormat& format,
                                     bool& lacksRows)
{
    lacksRows = false;
    const bool whole = needsWholePicture(g);
    const uint32_t shownWidth = (g.orientation & 4) ? g.length : g.width;
    const uint32_t shownHeight = (g.orientation & 4) ? g.width : g.length;
    if (!PngWriter::fits(shownWidth, shownHeight, format))
        return {"not written: the picture cannot be a PNG", Shortfall::Failed};
    const PixelConverter converter(g, format);
    const size_t rowBytes = static_cast<size_t>(pictureRowBytes(g.width, format));
    Picture picture = emptyPicture(g, format);
    const bool big = uint64_t{g.width} * g.length > MANY_PIXELS;
    std::vector<uint8_t>& band = buffers_.pictureBand;
    if (whole) picture.pixels.resize(rowBytes * g.length);
    else band.resize(rowBytes * bandRows(g, storage));

    std::unique_ptr<ByteSink> sink;
    std::unique_ptr<PngWriter> writer;
    std::string error;
    bool stopped = false;  // by an interruption
    // Why the sink failed, in its own words when it has them.
    const auto sinkError = [&] {
        const std::string told = sink ? sink->error() : std::string();
        return told.empty() ? "cannot write " + path : told;
    };
    auto timed = [&](auto&& write) {
        const auto started = std::chrono::steady_clock::now();
        const bool ok = write();
        if (options_.times)
            options_.times->pngWriting +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return ok;
    };
    // Pixels of lost areas are made white after conversion, before the row is mirrored.
    const auto whiten = [&](const Band& b, uint8_t* rowsOut) {
        for (const LostArea& area : b.lost)
            for (uint32_t r = area.firstRow; r < area.endRow; ++r)
                whitenPixels(rowsOut + rowBytes * (r - b.firstRow), g.width, area.firstColumn,
                             area.endColumn - area.firstColumn, format);
    };
    // Bands lost whole before the first with a pixel kept: written white once the file is made,
    // so that an image that keeps nothing makes no file.
    uint32_t whiteAhead = 0;
    const BandSink toPicture = [&](const Band& b) {
        if (interrupted()) {
            stopped = true;
            return false;
        }
        const uint32_t first = b.firstRow, rows = b.rows;
        if (whole) {
            uint8_t* rowsOut = picture.pixels.data() + rowBytes * first;
            converter.convert(*b.planes, rows, rowsOut, conversion_);
            whiten(b, rowsOut);
        } else if (!writer && b.wholeLost) {
            whiteAhead += rows;
        } else {
            // The file is made once the first pixels are there.
            if (!writer) {
                sink = openSink(path, error);
                if (!sink) return false;
                writer = std::make_unique<PngWriter>(*sink, g.width, g.length, format,
                                                     picture.palette, banding_, &png_);
                if (!timed([&] { return writer->writeWhiteRows(whiteAhead); })) {
                    error = sinkError();
                    return false;
                }
            }
            converter.convert(*b.planes, rows, band.data(), conversion_);
            whiten(b, band.data());
            if (g.orientation & 1)
                for (uint32_t r = 0; r < rows; ++r)
                    mirrorRow(band.data() + rowBytes * r, g.width, format);
            if (!timed([&] { return writer->writeRows(band.data(), rows); })) {
                error = sinkError();
                return false;
            }
        }
        if (options_.progress) options_.progress->rows(image_, first + rows, g.length, big);
        return true;
    };
    ImageLosses losses;
    const std::string problem =
        readImageBands(reader_, g, storage, bigEndian_, fileSize_, losses, toPicture,
                       options_.times ? &options_.times->decoding : nullptr, &buffers_);
    if (stopped || interrupted()) return {"interrupted", Shortfall::None, true};
    if (!problem.empty()) return {"not rendered: " + problem, Shortfall::Partial};
    if (!error.empty()) return {"not written: " + forTerminal(error), Shortfall::Failed};
    if (!losses.keptAny) return {"not rendered: " + losses.firstFault, Shortfall::Partial};
    if (format.indexed && !losses.rows.empty()) {
        lacksRows = true;
        return {};
    }
    bool written = false;
    if (whole) {
        if (g.orientation != 0) picture = applyOrientation(picture, g.orientation);
        sink = openSink(path, error);
        written = sink && timed([&] {
                      return writePicture(*sink, picture, banding_, &png_) && sink->close();
                  });
    } else {
        written = timed([&] { return writer->finish() && sink->close(); });
    }
    if (!written)
        return {"not written: " + forTerminal(error.empty() ? sinkError() : error),
                Shortfall::Failed};
    // White pixels, a checksum that does not match, fax rows replaced: the file is whole, the
    // picture is not.
    return {std::to_string(shownWidth) + " x " + std::to_string(shownHeight) + " " +
                formatName(format) + " -> " + forTerminal(path) + lossNote(losses, g.length),
            losses.any() ? Shortfall::Partial : Shortfall::None};
}
