#include "host/render/image_rendering.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "host/support/atomic_file.h"
#include "host/support/saturating.h"
#include "host/support/terminal_text.h"

namespace {

std::string mebibytes(uint64_t bytes)
{
    return std::to_string(bytes / (1 << 20) + (bytes % (1 << 20) != 0)) + " MiB";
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
    ImagePlan plan;
    const std::string problem = planImage(reader_, bigEndian_, fileSize_, options_, plan);
    if (!problem.empty()) return {"not rendered: " + problem, Shortfall::Partial};
    const uint64_t limit = budget_.bound();
    if (plan.needed > limit)
        return {"not rendered: it needs " + mebibytes(plan.needed) +
                    " for its pixels, more than the limit of " + mebibytes(limit) +
                    " (--pixel-memory raises it)",
                Shortfall::Partial};
    // The workers' pixels together stay within the bound: wait for a share of it, before the
    // first band, so that no band is held while waiting.
    const PixelBudget::Share share(budget_, plan.needed);
    bool lacksRows = false;
    ImageResult result = renderAs(path, plan, plan.format, lacksRows);
    // No white is sure in a palette, so such a picture lacking rows is shown as RGB.
    if (lacksRows) result = renderAs(path, plan, plan.fallback, lacksRows);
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
ImageResult ImageRendering::renderAs(const std::string& path, const ImagePlan& plan,
                                     const PictureFormat& format, bool& lacksRows)
{
    lacksRows = false;
    const RenderGeometry& g = plan.g;
    const ImageStorage& storage = plan.storage;
    const bool whole = plan.whole, big = plan.big;
    const uint32_t shownWidth = plan.shownWidth, shownHeight = plan.shownHeight;
    if (!PngWriter::fits(shownWidth, shownHeight, format))
        return {"not written: the picture cannot be a PNG", Shortfall::Failed};
    const PixelConverter converter(g, format);
    const size_t rowBytes = static_cast<size_t>(pictureRowBytes(g.width, format));
    Picture picture = emptyPicture(g, format);
    std::vector<uint8_t>& band = buffers_.pictureBand;
    if (whole) picture.pixels.resize(rowBytes * g.length);
    else band.resize(rowBytes * plan.bandRows);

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
