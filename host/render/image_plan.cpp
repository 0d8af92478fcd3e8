#include "host/render/image_plan.h"

#include <algorithm>

#include "host/render/png_writer.h"
#include "host/support/saturating.h"

namespace {

// Big images: named with their rows on the progress line.
constexpr uint64_t MANY_PIXELS = uint64_t{1} << 24;

uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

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

// The cut into bands of bandBytes stored bytes; inFlight is left at one. Or why the blocks
// cannot be read.
std::string cutIntoBands(const RenderGeometry& g, const ImageStorage& storage, uint64_t bandBytes,
                         BandLayout& b)
{
    b.planeRowBytes = planeRowBytes(g);
    if (storage.tiled) {
        if (storage.tileWidth == 0 || storage.tileLength == 0) return "its tiles have no size";
        const uint64_t tileBits = uint64_t{storage.tileWidth} * planeSamples(g) * g.bitsPerSample;
        if (tileBits % 8 != 0) return "its tile rows do not end on a byte";
        b.tileRowBytes = tileBits / 8;
        b.tilesAcross = ceilDiv(g.width, storage.tileWidth);
    }
    const uint32_t length = std::max<uint32_t>(g.length, 1);
    const uint32_t stored = storage.tiled               ? storage.tileLength
                            : storage.rowsPerStrip == 0 ? length
                                                        : storage.rowsPerStrip;
    b.blockRows = std::clamp<uint32_t>(stored, 1, length);
    const uint64_t blockRowBytes =
        timesOrMax(timesOrMax(b.planeRowBytes, b.blockRows), planeCount(g));
    b.blockRowsDown = ceilDiv(length, b.blockRows);
    b.blockRowsPerBand = static_cast<uint32_t>(
        std::clamp<uint64_t>(bandBytes / std::max<uint64_t>(blockRowBytes, 1), 1, b.blockRowsDown));
    b.rows = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{b.blockRows} * b.blockRowsPerBand, length));
    b.count = static_cast<uint32_t>(ceilDiv(length, b.rows));
    // Stored rows of plane 0 are read row by row straight into the band, without their bytes.
    const uint64_t stripPlanes = planeCount(g) - (storage.compressed ? 0 : 1);
    b.blockBytes =
        storage.tiled
            ? timesOrMax(timesOrMax(timesOrMax(b.tileRowBytes, storage.tileLength), b.tilesAcross),
                         timesOrMax(planeCount(g), b.blockRowsPerBand))
            : timesOrMax(timesOrMax(b.planeRowBytes, b.rows), stripPlanes);
    return {};
}

// The bytes of pixels held at once while the image renders in format with inFlight bands and
// pngInFlight bands of its PNG: each band's stored samples, a tile, one row's samples unpacked
// and the band's picture rows (with more than one band in flight, its blocks' bytes too), the
// PNG writer's bands, and the whole picture and its turned copy where the orientation needs
// them.
uint64_t pixelBytes(const RenderGeometry& g, const ImageStorage& storage, const BandLayout& b,
                    const PictureFormat& f, const RenderOptions& options, uint32_t inFlight,
                    uint32_t pngInFlight)
{
    const uint64_t pictureRow = pictureRowBytes(g.width, f);
    const bool whole = needsWholePicture(g);
    const bool turns = (g.orientation & 4) != 0;
    const uint64_t shownRow = turns ? pictureRowBytes(g.length, f) : pictureRow;
    const uint64_t writer = PngWriter::heldBytes(shownRow, turns ? g.width : g.length,
                                                 options.pngBandBytes, pngInFlight);
    uint64_t band = timesOrMax(timesOrMax(b.planeRowBytes, b.rows), planeCount(g));
    if (storage.tiled) band = plusOrMax(band, timesOrMax(b.tileRowBytes, storage.tileLength));
    band = plusOrMax(band, timesOrMax(uint64_t{4} * g.width, g.samplesPerPixel));
    if (!whole) band = plusOrMax(band, timesOrMax(pictureRow, b.rows));
    if (inFlight > 1) band = plusOrMax(band, b.blockBytes);
    const uint64_t held = plusOrMax(timesOrMax(band, inFlight), writer);
    if (!whole) return held;
    const uint64_t picture = timesOrMax(pictureRow, g.length);
    const uint64_t turned = turns ? timesOrMax(shownRow, g.width) : picture;
    return plusOrMax(held, plusOrMax(picture, turned));
}

// The most the image needs in format or, for an indexed format, in the fallback, with the
// plan's bands in flight.
uint64_t planBytes(const ImagePlan& plan, const RenderOptions& options)
{
    const BandLayout& b = plan.bands;
    const uint64_t bytes =
        pixelBytes(plan.g, plan.storage, b, plan.format, options, b.inFlight, b.pngInFlight);
    return plan.format.indexed ? std::max(bytes, pixelBytes(plan.g, plan.storage, b, plan.fallback,
                                                            options, b.inFlight, b.pngInFlight))
                               : bytes;
}

}  // namespace

std::string planImage(QvImageReader& reader, bool bigEndian, uint64_t fileSize,
                      const RenderOptions& options, uint64_t bound, ImagePlan& plan)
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
    plan.big = pixels > MANY_PIXELS;
    const std::string cut =
        cutIntoBands(g, storage, std::max<size_t>(options.bandBytes, 1), plan.bands);
    if (!cut.empty()) return cut;
    // One band of each at a time at the least: on one thread, each band is decoded as it is
    // read and each band of the PNG compressed as it is filled.
    BandLayout& bands = plan.bands;
    plan.least = planBytes(plan, options);
    // With more threads, up to two bands of each for every thread, fewer as the bound needs.
    const int64_t perThreads = options.jobs <= 1 ? 1 : 2 * int64_t{options.jobs};
    bands.inFlight =
        static_cast<uint32_t>(std::min<int64_t>({bands.count, BANDS_IN_FLIGHT, perThreads}));
    bands.pngInFlight = static_cast<uint32_t>(std::min<int64_t>(PNG_BANDS_IN_FLIGHT, perThreads));
    for (;;) {
        plan.needed = planBytes(plan, options);
        if (plan.needed <= plan.least || plan.needed <= bound) break;
        bands.inFlight = std::max<uint32_t>(1, bands.inFlight * 3 / 4);
        bands.pngInFlight = std::max<uint32_t>(1, bands.pngInFlight * 3 / 4);
    }
    return {};
}
