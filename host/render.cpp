#include "render.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#define STB_IMAGE_WRITE_IMPLEMENTATION
// On Windows the PNG's file is opened by its UTF-8 name through _wfopen.
#define STBIW_WINDOWS_UTF8
#include <stb/stb_image_write.h>

#include "utf8_names.h"

namespace {

constexpr uint32_t KEY_STORED_IN_STRIPS = 0x41F4;
constexpr uint32_t KEY_IS_COMPRESSED = 0x4206;

enum Photometric : uint32_t { WhiteIsZero = 0, BlackIsZero = 1, Rgb = 2, Palette = 3 };

uint32_t colourSamples(const RenderGeometry& g) { return g.photometric == Rgb ? 3 : 1; }

bool hasAlpha(const RenderGeometry& g)
{
    return g.samplesPerPixel > colourSamples(g) && g.hasExtraSampleType &&
           (g.extraSampleType == 1 || g.extraSampleType == 2);
}

// Sample number index of a stored row of bits-bit samples.
uint32_t sampleAt(const uint8_t* row, uint64_t index, uint32_t bits, bool bigEndian)
{
    switch (bits) {
    case 8:
        return row[index];
    case 16: {
        const uint8_t* p = row + 2 * index;
        return bigEndian ? (uint32_t{p[0]} << 8) | p[1] : p[0] | (uint32_t{p[1]} << 8);
    }
    default: {  // 1, 2 or 4 bits, the first sample in the most significant bits
        const uint64_t bit = index * bits;
        const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
        return (row[bit / 8] >> shift) & ((1u << bits) - 1);
    }
    }
}

// A sample as 8 bits: the high byte of 16-bit samples, smaller ones stretched to 0..255.
uint8_t eightBit(uint32_t value, uint32_t bits)
{
    if (bits == 16) return static_cast<uint8_t>(value >> 8);
    return static_cast<uint8_t>(value * 255 / ((1u << bits) - 1));
}

const char* photometricName(uint32_t value)
{
    switch (value) {
    case 4: return " (transparency mask)";
    case 5: return " (separated, CMYK)";
    case 6: return " (YCbCr)";
    case 8: return " (CIE L*a*b*)";
    default: return "";
    }
}

bool oneOf(uint32_t value, std::initializer_list<uint32_t> allowed)
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

}  // namespace

uint32_t planeSamples(const RenderGeometry& g) { return g.separatePlanes ? 1 : g.samplesPerPixel; }

uint32_t planeCount(const RenderGeometry& g) { return g.separatePlanes ? g.samplesPerPixel : 1; }

uint64_t planeRowBytes(const RenderGeometry& g)
{
    return (uint64_t{g.width} * planeSamples(g) * g.bitsPerSample + 7) / 8;
}

std::string renderProblem(const RenderGeometry& g)
{
    const uint32_t bits = g.bitsPerSample;
    const std::string bitsText = std::to_string(bits) + "-bit";
    if (g.width == 0 || g.length == 0)
        return "it has no pixels (" + std::to_string(g.width) + " x " + std::to_string(g.length) +
               ")";
    switch (g.photometric) {
    case WhiteIsZero:
    case BlackIsZero:
        if (!oneOf(bits, {1, 2, 4, 8, 16})) return bitsText + " grey is not supported";
        break;
    case Palette:
        if (!oneOf(bits, {1, 2, 4, 8})) return bitsText + " palette indices are not supported";
        if (g.colormap.size() != (size_t{3} << bits)) return "it has no colormap for its depth";
        break;
    case Rgb:
        if (!oneOf(bits, {8, 16})) return bitsText + " RGB is not supported";
        break;
    default:
        return "PhotometricInterpretation " + std::to_string(g.photometric) +
               photometricName(g.photometric) + " is not supported";
    }
    const uint32_t base = colourSamples(g);
    if (g.samplesPerPixel < base)
        return std::to_string(g.samplesPerPixel) + " sample(s) per pixel are too few for RGB";
    if (g.samplesPerPixel > base + 1)
        return std::to_string(g.samplesPerPixel - base) + " extra samples are not supported";
    if (g.fillOrder == 2 && bits != 1)
        return "FillOrder 2 with " + bitsText + " samples is not supported";
    if (g.orientation > 7) return "orientation code " + std::to_string(g.orientation) + " is unknown";
    return {};
}

Picture renderPixels(const RenderGeometry& g, const std::vector<std::vector<uint8_t>>& planes)
{
    const std::string problem = renderProblem(g);
    if (!problem.empty()) throw std::invalid_argument("cannot render: " + problem);
    const uint64_t rowBytes = planeRowBytes(g);
    if (planes.size() != planeCount(g)) throw std::invalid_argument("wrong number of planes");
    for (const auto& plane : planes)
        if (plane.size() < rowBytes * g.length) throw std::invalid_argument("plane too short");

    const uint32_t bits = g.bitsPerSample;
    const uint32_t base = colourSamples(g);
    const bool alpha = hasAlpha(g);
    const bool associated = alpha && g.extraSampleType == 1;
    Picture out;
    out.width = g.width;
    out.height = g.length;
    out.channels = (g.photometric == Palette ? 3 : base) + (alpha ? 1 : 0);
    out.pixels.resize(size_t{out.width} * out.height * out.channels);

    // Sample s of pixel x of row y, as stored.
    auto sample = [&](uint32_t x, uint32_t y, uint32_t s) {
        const uint32_t plane = g.separatePlanes ? s : 0;
        const uint64_t index = g.separatePlanes ? x : uint64_t{x} * g.samplesPerPixel + s;
        return sampleAt(planes[plane].data() + rowBytes * y, index, bits, g.bigEndian);
    };

    uint8_t* p = out.pixels.data();
    for (uint32_t y = 0; y < g.length; ++y) {
        for (uint32_t x = 0; x < g.width; ++x) {
            uint8_t colour[3];
            uint32_t n = 0;
            if (g.photometric == Palette) {
                const uint32_t index = sample(x, y, 0);
                const size_t entries = size_t{1} << bits;
                for (uint32_t c = 0; c < 3; ++c)
                    colour[n++] = static_cast<uint8_t>(g.colormap[c * entries + index] >> 8);
            } else {
                for (uint32_t c = 0; c < base; ++c) colour[n++] = eightBit(sample(x, y, c), bits);
                if (g.photometric == WhiteIsZero) colour[0] = static_cast<uint8_t>(255 - colour[0]);
            }
            const uint8_t a = alpha ? eightBit(sample(x, y, base), bits) : 255;
            if (associated) {
                // The colour was multiplied by the alpha; a viewer shows it divided out.
                for (uint32_t c = 0; c < n; ++c)
                    colour[c] = a == 0 ? 0
                                       : static_cast<uint8_t>(std::min<uint32_t>(
                                             255, (uint32_t{colour[c]} * 255 + a / 2) / a));
            }
            for (uint32_t c = 0; c < n; ++c) *p++ = colour[c];
            if (alpha) *p++ = a;
        }
    }
    return out;
}

Picture applyOrientation(const Picture& stored, uint32_t code)
{
    const bool mirrorX = code & 1, mirrorY = code & 2, exchange = code & 4;
    Picture out;
    out.width = exchange ? stored.height : stored.width;
    out.height = exchange ? stored.width : stored.height;
    out.channels = stored.channels;
    out.pixels.resize(stored.pixels.size());
    uint8_t* p = out.pixels.data();
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            // (mx, my) in the mirrored picture, which the exchange reads transposed.
            const uint32_t mx = exchange ? y : x, my = exchange ? x : y;
            const uint32_t sx = mirrorX ? stored.width - 1 - mx : mx;
            const uint32_t sy = mirrorY ? stored.height - 1 - my : my;
            std::memcpy(p, stored.at(sx, sy), stored.channels);
            p += stored.channels;
        }
    }
    return out;
}

// ---- Reading through the module ----

namespace {

uint32_t integerOr(QvImageReader& reader, uint32_t key, uint32_t fallback)
{
    const Answer a = ask(reader, key);
    return a.answered ? a.slot.integer : fallback;
}

uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Bit order of 1-bit data read as stored, to the order readRow hands out.
void reverseBitOrder(uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i], r = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (b & (1u << bit)) r = static_cast<uint8_t>(r | (0x80u >> bit));
        bytes[i] = r;
    }
}

// One image's stored rows, read through the reader.
class ImageReading {
public:
    ImageReading(QvImageReader& reader, const RenderGeometry& g, uint64_t fileSize)
        : reader_(reader), g_(g), fileSize_(fileSize), rowBytes_(planeRowBytes(g))
    {
    }

    // Fills planes, or returns why not.
    std::string read(std::vector<std::vector<uint8_t>>& planes)
    {
        planes.assign(planeCount(g_), std::vector<uint8_t>(rowBytes_ * g_.length));
        const Answer counts = ask(reader_, 279);
        if (counts.answered) byteCounts_ = static_cast<const uint32_t*>(counts.slot.pointer);
        blocks_ = blockCount(reader_);
        if (reader_.hold() == 0) return "the stream could not be held";
        const std::string problem = integerOr(reader_, KEY_STORED_IN_STRIPS, 1) == 0
                                        ? readTiles(planes)
                                        : readStrips(planes);
        reader_.release();
        return problem;
    }

private:
    // Block number into a buffer of at least need bytes; or why not.
    std::string readBlock(uint64_t number, uint64_t need, std::vector<uint8_t>& buffer)
    {
        const std::string name = "block " + std::to_string(number);
        if (number >= blocks_ || byteCounts_ == nullptr) return name + " is missing";
        const uint32_t bytes = byteCounts_[number];
        if (bytes > fileSize_) return name + " is larger than the file";
        if (bytes < need)
            return name + " holds " + std::to_string(bytes) + " bytes, " + std::to_string(need) +
                   " needed";
        buffer.resize(bytes);
        if (reader_.readRawBlock(static_cast<uint32_t>(number), buffer.data()) != 1)
            return name + " could not be read";
        if (g_.bitsPerSample == 1 && g_.fillOrder == 2) reverseBitOrder(buffer.data(), bytes);
        return {};
    }

    std::string readStrips(std::vector<std::vector<uint8_t>>& planes)
    {
        // Plane 0 as rows; the module hands out no other plane, so those come from the strips,
        // whose rows lie back to back, the strips of plane p after all those of plane p - 1.
        for (uint32_t r = 0; r < g_.length; ++r)
            if (reader_.readRow(r, planes[0].data() + rowBytes_ * r) != 1)
                return "row " + std::to_string(r) + " could not be read";
        if (planes.size() == 1) return {};
        uint64_t rowsPerStrip = integerOr(reader_, 278, g_.length);
        if (rowsPerStrip == 0) rowsPerStrip = g_.length;
        const uint64_t stripsPerPlane = ceilDiv(g_.length, rowsPerStrip);
        std::vector<uint8_t> buffer;
        for (uint64_t p = 1; p < planes.size(); ++p) {
            for (uint64_t s = 0; s < stripsPerPlane; ++s) {
                const uint64_t first = s * rowsPerStrip;
                const uint64_t rows = std::min<uint64_t>(rowsPerStrip, g_.length - first);
                const uint64_t need = rows * rowBytes_;
                std::string problem = readBlock(p * stripsPerPlane + s, need, buffer);
                if (!problem.empty()) return problem;
                std::memcpy(planes[p].data() + first * rowBytes_, buffer.data(), need);
            }
        }
        return {};
    }

    std::string readTiles(std::vector<std::vector<uint8_t>>& planes)
    {
        const uint64_t tileWidth = integerOr(reader_, 322, 0);
        const uint64_t tileLength = integerOr(reader_, 323, 0);
        if (tileWidth == 0 || tileLength == 0) return "its tiles have no size";
        const uint64_t tileBits = tileWidth * planeSamples(g_) * g_.bitsPerSample;
        if (tileBits % 8 != 0) return "its tile rows do not end on a byte";
        const uint64_t tileRowBytes = tileBits / 8;
        const uint64_t across = ceilDiv(g_.width, tileWidth);
        const uint64_t down = ceilDiv(g_.length, tileLength);
        std::vector<uint8_t> buffer;
        for (uint64_t p = 0; p < planes.size(); ++p) {
            for (uint64_t ty = 0; ty < down; ++ty) {
                for (uint64_t tx = 0; tx < across; ++tx) {
                    const uint64_t firstRow = ty * tileLength;
                    const uint64_t rows = std::min<uint64_t>(tileLength, g_.length - firstRow);
                    const uint64_t start = tx * tileRowBytes;  // within the image's row
                    const uint64_t used = std::min<uint64_t>(tileRowBytes, rowBytes_ - start);
                    const uint64_t need = (rows - 1) * tileRowBytes + used;
                    const uint64_t number = (p * down + ty) * across + tx;
                    std::string problem = readBlock(number, need, buffer);
                    if (!problem.empty()) return problem;
                    for (uint64_t r = 0; r < rows; ++r)
                        std::memcpy(planes[p].data() + (firstRow + r) * rowBytes_ + start,
                                    buffer.data() + r * tileRowBytes, used);
                }
            }
        }
        return {};
    }

    QvImageReader& reader_;
    const RenderGeometry& g_;
    uint64_t fileSize_;
    uint64_t rowBytes_;
    const uint32_t* byteCounts_ = nullptr;
    uint64_t blocks_ = 0;
};

// The geometry as the module answers it; or why the image cannot be rendered.
std::string askGeometry(QvImageReader& reader, bool bigEndian, RenderGeometry& g)
{
    if (ask(reader, KEY_IS_COMPRESSED).answered) {
        const Answer compression = ask(reader, 259);
        const char* text = compression.answered && compression.slot.pointer != nullptr
                               ? static_cast<const char*>(compression.slot.pointer)
                               : "a compression the module does not name";
        return std::string("it is compressed (") + text + ")";
    }
    const Answer width = ask(reader, 256), length = ask(reader, 257);
    if (!width.answered || !length.answered) return "it has no ImageWidth or ImageLength";
    const Answer photometric = ask(reader, 262);
    if (!photometric.answered) return "it has no PhotometricInterpretation";
    g.width = width.slot.integer;
    g.length = length.slot.integer;
    g.photometric = photometric.slot.integer;
    g.bitsPerSample = integerOr(reader, 258, 1);
    g.samplesPerPixel = integerOr(reader, 277, 1);
    g.separatePlanes = integerOr(reader, 284, 1) == 2;
    g.fillOrder = integerOr(reader, 266, 1);
    g.bigEndian = bigEndian;
    const Answer extra = ask(reader, 338);
    g.hasExtraSampleType = extra.answered;
    g.extraSampleType = extra.slot.integer;
    g.orientation = integerOr(reader, 274, 0);
    if (g.photometric == Palette && g.bitsPerSample <= 8) {
        const Answer map = ask(reader, 320);
        if (map.answered && map.slot.pointer != nullptr) {
            const auto* entries = static_cast<const uint16_t*>(map.slot.pointer);
            g.colormap.assign(entries, entries + (size_t{3} << g.bitsPerSample));
        }
    }
    return renderProblem(g);
}

// Whether rows x rowBytes x planes stays within limit, without overflowing.
bool fitsWithin(uint64_t rowBytes, uint64_t rows, uint64_t planes, uint64_t limit)
{
    if (rowBytes == 0 || rows == 0) return true;
    return rowBytes <= limit && rows <= limit / rowBytes && planes <= limit / (rowBytes * rows);
}

const char* channelsName(uint32_t channels)
{
    static constexpr const char* names[] = {"", "grey", "grey and alpha", "RGB", "RGBA"};
    return channels <= 4 ? names[channels] : "";
}

bool fileStartsBigEndian(QvStream& stream)
{
    char magic[2] = {0, 0};
    stream.seek(0, 0);
    const bool read = stream.read(magic, 2) == 2;
    stream.seek(0, 0);
    return read && magic[0] == 'M' && magic[1] == 'M';
}

}  // namespace

RenderResult renderFile(LoadedModule& module, QvStream& stream, const std::string& dir,
                        std::ostream& report, std::string& error)
{
    // Rows come straight from the file, so 16-bit samples are in the file's byte order.
    const bool bigEndian = fileStartsBigEndian(stream);
    ReaderSession session = openReader(module, stream);
    QvImageReader& reader = *session.reader;
    if (!session.opened) {
        error = "the file is not a TIFF file the module opens";
        return RenderResult::NotOpened;
    }
    std::error_code made;
    const std::filesystem::path folder = pathFromUtf8(dir);
    std::filesystem::create_directories(folder, made);
    if (made) {
        reader.close();
        error = "cannot create " + dir + ": " + made.message();
        return RenderResult::WriteFailed;
    }
    const uint64_t fileSize = stream.size();
    int image = 0;
    bool written = true;
    visitImages(reader, [&](int32_t page, bool reduced) {
        const std::string name = "image " + std::to_string(image) + " (page " +
                                 std::to_string(page) + (reduced ? ", reduced" : "") + ")";
        const std::string file = "image" + std::to_string(image) + ".png";
        ++image;
        RenderGeometry g;
        std::string problem = askGeometry(reader, bigEndian, g);
        if (problem.empty() &&
            !fitsWithin(planeRowBytes(g), g.length, planeCount(g), 4 * fileSize + 4096))
            problem = "its rows need more bytes than the file holds";
        if (problem.empty() && (g.width > INT_MAX / 4 || g.length > INT_MAX / 4))
            problem = "it is too large for a PNG";
        std::vector<std::vector<uint8_t>> planes;
        if (problem.empty()) problem = ImageReading(reader, g, fileSize).read(planes);
        if (!problem.empty()) {
            report << name << ": not rendered: " << problem << "\n";
            return;
        }
        const Picture shown = applyOrientation(renderPixels(g, planes), g.orientation);
        const std::string path = utf8FromPath(folder / file);
        const int stride = static_cast<int>(shown.width * shown.channels);
        if (!stbi_write_png(path.c_str(), static_cast<int>(shown.width),
                            static_cast<int>(shown.height), static_cast<int>(shown.channels),
                            shown.pixels.data(), stride)) {
            report << name << ": not written: cannot write " << path << "\n";
            written = false;
            return;
        }
        report << name << ": " << shown.width << " x " << shown.height << " "
               << channelsName(shown.channels) << " -> " << path << "\n";
    });
    reader.close();
    if (!written) {
        error = "cannot write into " + dir;
        return RenderResult::WriteFailed;
    }
    return RenderResult::Done;
}
