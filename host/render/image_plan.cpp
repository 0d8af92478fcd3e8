#include "host/render/image_plan.h"

#include <algorithm>

#include "host/render/png_writer.h"
#include "host/support/saturating.h"

namespace {

// Big images: named with their rows on the progress line.
constexpr uint64_t MANY_PIXELS = uint64_t{1} << 24;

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

}  // namespace

std::string planImage(QvImageReader& reader, bool bigEndian, uint64_t fileSize,
                      const RenderOptions& options, ImagePlan& plan)
{
    plan.storage = askStorage(reader);
    const ImageStorage& storage = plan.storage;
    RenderGeometry& g = plan.g;
    const std::string problem = askGeometry(reader, bigEndian, storage, g);
    if (!problem.empty()) return problem;
    const uint64_t pixels = uint64_t{g.width} * g.length;
    if (pixels > options.maxPixels)
        return "it has " + std::to_string(pixels) + " pixels, more than the limit of " +
               std::to_string(options.maxPixels) + " (--max-pixels raises it)";
    // Stored rows take their bytes in the file; compressed data is meant to be smaller.
    if (!storage.compressed && timesOrMax(timesOrMax(planeRowBytes(g), g.length), planeCount(g)) >
                                   timesOrMax(4, fileSize) + 4096)
        return "its rows need more bytes than the file holds";
    plan.format = pictureFormat(g, options.eightBit);
    plan.fallback = pictureFormat(g, true);
    plan.whole = needsWholePicture(g);
    const bool turns = (g.orientation & 4) != 0;
    plan.shownWidth = turns ? g.length : g.width;
    plan.shownHeight = turns ? g.width : g.length;
    plan.bandRows = bandRows(g, storage);
    plan.big = pixels > MANY_PIXELS;
    // An indexed picture that lacks rows is made again in RGB; its bound is for that too.
    plan.needed =
        std::max(pixelBytes(g, storage, plan.format, options),
                 plan.format.indexed ? pixelBytes(g, storage, plan.fallback, options) : 0);
    return {};
}
