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
                               const RenderOptions& options, PixelBudget& budget, WorkPool& pool,
                               RenderTimes* times)
    : reader_(reader), bigEndian_(bigEndian), fileSize_(fileSize), options_(options),
      budget_(budget), pool_(pool),
      times_(times), banding_{&pool, std::max<size_t>(options.pngBandBytes, 1)}
{
}

// Renders image number image into path.
ImageResult ImageRendering::render(int image, const std::string& path)
{
    image_ = image;
    ImagePlan plan;
    const uint64_t limit = budget_.bound();
    const std::string problem = planImage(reader_, bigEndian_, fileSize_, options_, limit, plan);
    if (!problem.empty()) return {"not rendered: " + problem, Shortfall::Partial};
    if (plan.least > limit)
        return {"not rendered: it needs " + mebibytes(plan.least) +
                    " for its pixels, more than the limit of " + mebibytes(limit) +
                    " (--pixel-memory raises it)",
                Shortfall::Partial};
    // The workers' pixels together stay within the bound: wait for a share of it, the bands in
    // flight included, before the first band, so that no band is held while waiting.
    const PixelBudget::Share share(budget_, plan.needed);
    banding_.inFlight = plan.bands.pngInFlight;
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

// One picture of an image being made, in three steps over the plan: open (the file, once the
// first pixels are there), each band as it comes, and finish.
class ImageRendering::PictureRun {
public:
    PictureRun(ImageRendering& r, const std::string& path, const ImagePlan& plan,
               const PictureFormat& format)
        : r_(r), path_(path), plan_(plan), g_(plan.g), format_(format), converter_(g_, format),
          rowBytes_(static_cast<size_t>(pictureRowBytes(g_.width, format))),
          picture_(emptyPicture(g_, format))
    {
        if (plan.whole) picture_.pixels.resize(rowBytes_ * g_.length);
    }

    // How the bands are decoded and converted into this picture.
    BandDecoder decoder()
    {
        return BandDecoder(plan_, converter_, format_,
                           plan_.whole ? picture_.pixels.data() : nullptr);
    }

    // Takes the rows of one band, converted: in the whole picture already, or written.
    bool band(const Band& b)
    {
        if (r_.interrupted()) {
            stopped_ = true;
            return false;
        }
        if (plan_.whole) {
            // The rows are in the picture already.
        } else if (!writer_ && b.wholeLost) {
            whiteAhead_ += b.rows;
        } else {
            if (!writer_ && !open()) return false;
            if (!timed([&] { return writer_->writeRows(b.pictureRows, b.rows); })) {
                error_ = sinkError();
                return false;
            }
        }
        if (r_.options_.progress)
            r_.options_.progress->rows(r_.image_, b.firstRow + b.rows, g_.length, plan_.big);
        return true;
    }

    // What the picture came to once its bands are read, with the reading's problem and losses:
    // the file written whole, or why not. Sets lacksRows, keeping no file, when an indexed
    // picture lacks rows.
    ImageResult finish(const std::string& problem, const ImageLosses& losses, bool& lacksRows)
    {
        if (stopped_ || r_.interrupted()) return {"interrupted", Shortfall::None, true};
        if (!problem.empty()) return {"not rendered: " + problem, Shortfall::Partial};
        if (!error_.empty()) return {"not written: " + forTerminal(error_), Shortfall::Failed};
        if (!losses.keptAny) return {"not rendered: " + losses.firstFault, Shortfall::Partial};
        if (format_.indexed && !losses.rows.empty()) {
            lacksRows = true;
            return {};
        }
        bool written = false;
        if (plan_.whole) {
            if (g_.orientation != 0) picture_ = applyOrientation(picture_, g_.orientation);
            sink_ = r_.openSink(path_, error_);
            written =
                sink_ && timed([&] {
                    return writePicture(*sink_, picture_, r_.banding_, &r_.png_) && sink_->close();
                });
        } else {
            written = timed([&] { return writer_->finish() && sink_->close(); });
        }
        if (!written)
            return {"not written: " + forTerminal(error_.empty() ? sinkError() : error_),
                    Shortfall::Failed};
        // White pixels, a checksum that does not match, fax rows replaced: the file is whole,
        // the picture is not.
        return {std::to_string(plan_.shownWidth) + " x " + std::to_string(plan_.shownHeight) + " " +
                    formatName(format_) + " -> " + forTerminal(path_) + lossNote(losses, g_.length),
                losses.any() ? Shortfall::Partial : Shortfall::None};
    }

private:
    // The file and its writer, once the first pixels are there; then the bands lost whole
    // before them, white, so that an image that keeps nothing makes no file.
    bool open()
    {
        sink_ = r_.openSink(path_, error_);
        if (!sink_) return false;
        writer_ = std::make_unique<PngWriter>(*sink_, g_.width, g_.length, format_,
                                              picture_.palette, r_.banding_, &r_.png_);
        if (timed([&] { return writer_->writeWhiteRows(whiteAhead_); })) return true;
        error_ = sinkError();
        return false;
    }

    // Why the sink failed, in its own words when it has them.
    std::string sinkError() const
    {
        const std::string told = sink_ ? sink_->error() : std::string();
        return told.empty() ? "cannot write " + path_ : told;
    }

    template <typename Write>
    bool timed(Write&& write)
    {
        const auto started = std::chrono::steady_clock::now();
        const bool ok = write();
        if (r_.times_)
            r_.times_->pngWriting +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return ok;
    }

    ImageRendering& r_;
    const std::string& path_;
    const ImagePlan& plan_;
    const RenderGeometry& g_;
    const PictureFormat format_;
    const PixelConverter converter_;
    const size_t rowBytes_;
    Picture picture_;
    std::unique_ptr<ByteSink> sink_;
    std::unique_ptr<PngWriter> writer_;
    std::string error_;
    bool stopped_ = false;     // by an interruption
    uint32_t whiteAhead_ = 0;  // rows lost whole before the first kept, not yet written
};

// Renders the image in format: the picture opened, its bands, and its end. A file is kept only
// once it is complete: one given up leaves nothing behind.
ImageResult ImageRendering::renderAs(const std::string& path, const ImagePlan& plan,
                                     const PictureFormat& format, bool& lacksRows)
{
    lacksRows = false;
    if (!PngWriter::fits(plan.shownWidth, plan.shownHeight, format))
        return {"not written: the picture cannot be a PNG", Shortfall::Failed};
    PictureRun run(*this, path, plan, format);
    ImageLosses losses;
    const BandDecoder decoder = run.decoder();
    const std::string problem = readImageBands(
        reader_, plan, decoder, &pool_, fileSize_, losses,
        [&](const Band& b) { return run.band(b); }, buffers_, times_ ? &times_->decoding : nullptr);
    return run.finish(problem, losses, lacksRows);
}
