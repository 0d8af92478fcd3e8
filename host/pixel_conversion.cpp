/*
 * Turns the stored rows of a TIFF image into a picture of 8-bit grey or RGB, with an alpha channel
 * when the image has one. renderProblem decides what can be rendered, and the shifts, table
 * lookups and sample indexes in renderPixels rely on its checks. renderPixels then takes the
 * cheapest route that fits: it moves or copies the bytes, expands bilevel rows through a table, or
 * converts pixel by pixel. The result keeps the stored order of rows and columns; applyOrientation
 * is a separate step that turns it upright.
 */
#include "pixel_conversion.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace {

// TIFF's PhotometricInterpretation values that can be rendered; renderProblem refuses the others
// by number.
enum Photometric : uint32_t {
    WhiteIsZero = 0,
    BlackIsZero = 1,
    Rgb = 2,
    Palette = 3,
    Separated = 5  // CMYK
};

// Samples that carry colour, before any extra ones. Grey and palette images have one, the
// palette's being an index.
uint32_t colourSamples(const RenderGeometry& g)
{
    switch (g.photometric) {
    case Rgb: return 3;
    case Separated: return 4;
    default: return 1;
    }
}

// TIFF's extra sample types 1 and 2 are associated and unassociated alpha. Only the type of the
// first extra sample is considered: RGB with 4 samples and type 2 has alpha, with type 0 the
// fourth sample is not shown.
bool hasAlpha(const RenderGeometry& g)
{
    return g.samplesPerPixel > colourSamples(g) && g.hasExtraSampleType &&
           (g.extraSampleType == 1 || g.extraSampleType == 2);
}

bool oneOf(uint32_t value, std::initializer_list<uint32_t> allowed)
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Depths 17 to 31 stay out because neither unpackRow's bit loop nor EightBit's table covers them.
bool greyOrRgbDepth(uint32_t bits) { return (bits >= 1 && bits <= 16) || bits == 32; }

// The names start with a space because renderProblem appends them straight after the number; an
// unknown value adds nothing.
const char* photometricName(uint32_t value)
{
    switch (value) {
    case 4: return " (transparency mask)";
    case 6: return " (YCbCr)";
    case 8: return " (CIE L*a*b*)";
    case 9: return " (ICC L*a*b*)";
    case 10: return " (ITU L*a*b*)";
    default: return "";
    }
}

// The count samples of one stored row, of bits bits each, as numbers. Samples of 16 and 32 bits
// are in the file's byte order; the others are packed from the high bit of each byte.
void unpackRow(const uint8_t* row, size_t count, uint32_t bits, bool bigEndian, uint32_t* out)
{
    switch (bits) {
    case 8:
        for (size_t i = 0; i < count; ++i) out[i] = row[i];
        return;
    case 16:
        for (size_t i = 0; i < count; ++i, row += 2)
            out[i] = bigEndian ? (uint32_t{row[0]} << 8) | row[1] : row[0] | (uint32_t{row[1]} << 8);
        return;
    case 32:
        for (size_t i = 0; i < count; ++i, row += 4)
            out[i] = bigEndian ? (uint32_t{row[0]} << 24) | (uint32_t{row[1]} << 16) |
                                     (uint32_t{row[2]} << 8) | row[3]
                               : row[0] | (uint32_t{row[1]} << 8) | (uint32_t{row[2]} << 16) |
                                     (uint32_t{row[3]} << 24);
        return;
    default: {
        // Never more than 15 + 8 bits waiting, and no byte read past the row's last sample.
        const uint32_t mask = (1u << bits) - 1;
        uint32_t waiting = 0;
        unsigned have = 0;
        // With 12 bits, the bytes AB CD EF give ABC from the first two, leaving D waiting with 4
        // bits; EF then completes DEF.
        for (size_t i = 0; i < count; ++i) {
            while (have < bits) {
                waiting = (waiting << 8) | *row++;
                have += 8;
            }
            have -= bits;
            out[i] = (waiting >> have) & mask;
            // Drops the bits just handed out, so the next shift by 8 cannot push old ones up into
            // the coming sample.
            waiting &= (1u << have) - 1;
        }
        return;
    }
    }
}

// Sample values of one depth as 8 bits: v x 255 / max rounded, the high byte of 16 and 32 bits.
class EightBit {
public:
    explicit EightBit(uint32_t bits) : bits_(bits)
    {
        // A table for 32 bits would need 2^32 entries, so that depth is shifted in operator()
        // instead.
        if (bits > 16) return;
        const uint32_t max = (1u << bits) - 1;
        table_.resize(size_t{max} + 1);
        // Adding max / 2 rounds to nearest: at 5 bits, 10 becomes (2550 + 15) / 31 = 82.
        for (uint32_t v = 0; v <= max; ++v)
            table_[v] = static_cast<uint8_t>(bits == 16 ? v >> 8 : (v * 255 + max / 2) / max);
    }
    // v must not exceed the depth's maximum, since it indexes the table directly; unpackRow's
    // values keep to that.
    uint8_t operator()(uint32_t v) const
    {
        return bits_ == 32 ? static_cast<uint8_t>(v >> 24) : table_[v];
    }

private:
    uint32_t bits_;
    std::vector<uint8_t> table_;
};

// Undoes premultiplication with rounding: colour 64 at alpha 128 becomes (16320 + 64) / 128 = 128.
// A colour above its alpha would exceed 255 and is clamped, and alpha 0 gives black since there is
// nothing to divide by.
uint8_t divideOutAlpha(uint8_t colour, uint8_t alpha)
{
    if (alpha == 0) return 0;
    return static_cast<uint8_t>(std::min<uint32_t>(255, (uint32_t{colour} * 255 + alpha / 2) / alpha));
}

// Bilevel rows, each stored byte eight pixels of 0 or 255 through a table.
void convertBilevelRows(const RenderGeometry& g, const std::vector<uint8_t>& plane, uint8_t* p)
{
    // The shade of a 0 bit; a 1 bit gets the opposite. With BlackIsZero the byte A0 expands to
    // 255, 0, 255 and five zeros.
    const uint8_t zero = g.photometric == WhiteIsZero ? 255 : 0;
    uint8_t pixels[256][8];
    for (int b = 0; b < 256; ++b)
        for (int bit = 0; bit < 8; ++bit)
            pixels[b][bit] = (b >> (7 - bit)) & 1 ? static_cast<uint8_t>(255 - zero) : zero;
    const uint64_t rowBytes = planeRowBytes(g);
    const uint32_t whole = g.width / 8, rest = g.width % 8;
    for (uint32_t y = 0; y < g.length; ++y) {
        const uint8_t* row = plane.data() + rowBytes * y;
        for (uint32_t i = 0; i < whole; ++i, p += 8) std::memcpy(p, pixels[row[i]], 8);
        // Rows start on a byte boundary, so the last byte may end in padding. At width 20 two
        // bytes are used whole and only 4 pixels come from the third.
        if (rest != 0) {
            std::memcpy(p, pixels[row[whole]], rest);
            p += rest;
        }
    }
}

// Whether rows convert by copying their bytes: 8-bit grey or RGB with nothing left out.
bool copiesRows(const RenderGeometry& g)
{
    // The channel count equals the sample count only when no extra sample is dropped. WhiteIsZero
    // is excluded because it must be inverted, associated alpha because the colours must be
    // divided by it.
    return g.bitsPerSample == 8 && (g.photometric == BlackIsZero || g.photometric == Rgb) &&
           !g.separatePlanes && pictureChannels(g) == g.samplesPerPixel &&
           !(hasAlpha(g) && g.extraSampleType == 1);
}

}  // namespace

// Samples per pixel within one plane; multiplied by planeCount it gives samplesPerPixel in both
// layouts.
uint32_t planeSamples(const RenderGeometry& g) { return g.separatePlanes ? 1 : g.samplesPerPixel; }

uint32_t planeCount(const RenderGeometry& g) { return g.separatePlanes ? g.samplesPerPixel : 1; }

uint64_t planeRowBytes(const RenderGeometry& g)
{
    // Widened before multiplying, since width x samples x bits can pass 32 bits. Rows are padded
    // to whole bytes: 3 pixels of 4-bit RGB are 36 bits, so 5 bytes.
    return (uint64_t{g.width} * planeSamples(g) * g.bitsPerSample + 7) / 8;
}

// CMYK's four samples become three channels, and a palette index becomes three as well.
uint32_t pictureChannels(const RenderGeometry& g)
{
    const bool colour = g.photometric == Rgb || g.photometric == Palette || g.photometric == Separated;
    return (colour ? 3 : 1) + (hasAlpha(g) ? 1 : 0);
}

// Empty when the image can be rendered, otherwise a phrase that completes a message. A depth or
// photometric value newly accepted here also needs handling in unpackRow, EightBit and the switch
// in renderPixels.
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
        if (!greyOrRgbDepth(bits)) return bitsText + " grey is not supported";
        break;
    case Rgb:
        if (!greyOrRgbDepth(bits)) return bitsText + " RGB is not supported";
        break;
    case Palette:
        if (bits < 1 || bits > 8)
            return bitsText + " palette indices are not supported (the module gives no colormap "
                              "above 8 bits)";
        // The colormap is three runs of 2^bits entries, 48 in all at 4 bits. An exact size keeps
        // any index of that depth inside it.
        if (g.colormap.size() != (size_t{3} << bits)) return "it has no colormap for its depth";
        break;
    case Separated:
        if (!oneOf(bits, {8, 16})) return bitsText + " CMYK is not supported";
        break;
    default:
        return "PhotometricInterpretation " + std::to_string(g.photometric) +
               photometricName(g.photometric) + " is not supported";
    }
    const uint32_t base = colourSamples(g);
    if (g.samplesPerPixel < base)
        return std::to_string(g.samplesPerPixel) + " sample(s) per pixel are too few for " +
               (g.photometric == Rgb ? "RGB" : "CMYK");
    // The code is three flag bits, 0 to 7, as applyOrientation reads them, not the 1 to 8 of the
    // TIFF tag.
    if (g.orientation > 7) return "orientation code " + std::to_string(g.orientation) + " is unknown";
    return {};
}

// Throws std::invalid_argument for an image renderProblem refuses, a wrong number of planes or a
// plane that is too short; a longer plane is accepted and its surplus ignored.
Picture renderPixels(const RenderGeometry& g, const std::vector<std::vector<uint8_t>>& planes)
{
    const std::string problem = renderProblem(g);
    if (!problem.empty()) throw std::invalid_argument("cannot render: " + problem);
    const uint64_t rowBytes = planeRowBytes(g);
    if (planes.size() != planeCount(g)) throw std::invalid_argument("wrong number of planes");
    for (const auto& plane : planes)
        if (plane.size() < rowBytes * g.length) throw std::invalid_argument("plane too short");

    Picture out;
    out.width = g.width;
    out.height = g.length;
    out.channels = pictureChannels(g);
    out.pixels.resize(size_t{out.width} * out.height * out.channels);
    uint8_t* p = out.pixels.data();
    if (copiesRows(g)) {
        for (uint32_t y = 0; y < g.length; ++y, p += rowBytes)
            std::memcpy(p, planes[0].data() + rowBytes * y, rowBytes);
        return out;
    }
    // The comparison admits both kinds of grey, WhiteIsZero and BlackIsZero.
    if (g.bitsPerSample == 1 && g.samplesPerPixel == 1 && g.photometric <= BlackIsZero) {
        convertBilevelRows(g, planes[0], p);
        return out;
    }

    const uint32_t bits = g.bitsPerSample;
    const uint32_t base = colourSamples(g);
    const bool alpha = hasAlpha(g);
    const bool associated = alpha && g.extraSampleType == 1;
    const uint32_t used = base + (alpha ? 1 : 0);  // samples shown; later extra samples are not
    const EightBit eightBit(bits);
    // Shifting a 32-bit 1 by 32 is undefined, so that depth has its maximum written out.
    const uint32_t max = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    // Used for palettes only, which have at most 8 bits; the cap keeps the shift small at other
    // depths.
    const size_t entries = size_t{1} << std::min<uint32_t>(bits, 8);

    // One row's samples of each plane used, unpacked.
    const uint32_t perRow = g.separatePlanes ? 1 : g.samplesPerPixel;
    // Separate planes that hold samples not shown are never unpacked.
    const uint32_t unpackedPlanes = g.separatePlanes ? used : 1;
    std::vector<std::vector<uint32_t>> values(unpackedPlanes,
                                              std::vector<uint32_t>(size_t{g.width} * perRow));
    // Sample s of pixel x, whichever layout the rows have. s must be below used, because separate
    // planes beyond that have no values.
    auto sample = [&](uint32_t x, uint32_t s) {
        return g.separatePlanes ? values[s][x] : values[0][size_t{x} * g.samplesPerPixel + s];
    };

    for (uint32_t y = 0; y < g.length; ++y) {
        for (uint32_t plane = 0; plane < unpackedPlanes; ++plane)
            unpackRow(planes[plane].data() + rowBytes * y, values[plane].size(), bits,
                      g.bigEndian, values[plane].data());
        for (uint32_t x = 0; x < g.width; ++x) {
            uint8_t colour[3];
            uint32_t n = 0;
            switch (g.photometric) {
            case Palette: {
                const uint32_t index = sample(x, 0);
                // Red, green and blue entries follow one another as whole tables, so at 4 bits
                // index 5 reads entries 5, 21 and 37. Entries are 16-bit and their high byte is
                // kept.
                for (uint32_t c = 0; c < 3; ++c)
                    colour[n++] = static_cast<uint8_t>(g.colormap[c * entries + index] >> 8);
                break;
            }
            case Separated: {
                // R = (max - C)(max - K) / max, rounded; likewise G from M and B from Y.
                const uint64_t white = max - sample(x, 3);
                // Worked at full depth and reduced to 8 bits afterwards. With 8-bit C = 55 and K =
                // 155, red is (200 x 100 + 127) / 255 = 78.
                for (uint32_t c = 0; c < 3; ++c)
                    colour[n++] = eightBit(
                        static_cast<uint32_t>(((max - sample(x, c)) * white + max / 2) / max));
                break;
            }
            case WhiteIsZero:
                colour[n++] = static_cast<uint8_t>(255 - eightBit(sample(x, 0)));
                break;
            // Only BlackIsZero and RGB get here, renderProblem having refused the rest; base is 1
            // or 3, so colour cannot overflow.
            default:
                for (uint32_t c = 0; c < base; ++c) colour[n++] = eightBit(sample(x, c));
                break;
            }
            const uint8_t a = alpha ? eightBit(sample(x, base)) : 255;
            if (associated)  // the colour was multiplied by the alpha; a viewer divides it out
                for (uint32_t c = 0; c < n; ++c) colour[c] = divideOutAlpha(colour[c], a);
            for (uint32_t c = 0; c < n; ++c) *p++ = colour[c];
            if (alpha) *p++ = a;
        }
    }
    return out;
}

// Takes the plane's memory as the picture when its bytes already are the pixels, sparing a second
// copy of a large image.
Picture renderPixels(const RenderGeometry& g, std::vector<std::vector<uint8_t>>&& planes)
{
    const size_t bytes = size_t{g.width} * g.length * pictureChannels(g);
    // The size must match exactly, since the plane becomes the pixel array as it is. Everything
    // else, including images that cannot be rendered, goes to the copying overload, which throws
    // where needed.
    if (!copiesRows(g) || !renderProblem(g).empty() || planes.size() != 1 ||
        planes[0].size() != bytes)
        return renderPixels(g, static_cast<const std::vector<std::vector<uint8_t>>&>(planes));
    Picture out;
    out.width = g.width;
    out.height = g.length;
    out.channels = pictureChannels(g);
    out.pixels = std::move(planes[0]);
    // Leaves the caller's vector empty on this route only; the fallback leaves the planes
    // untouched.
    planes.clear();
    return out;
}

// Sets all channels to 255, so where there is alpha the rows become opaque white. A first row at
// or past the end changes nothing.
void whitenRowsFrom(Picture& picture, uint32_t first)
{
    if (first >= picture.height) return;
    const size_t rowBytes = size_t{picture.width} * picture.channels;
    std::memset(picture.pixels.data() + rowBytes * first, 255,
                rowBytes * (picture.height - first));
}

Picture applyOrientation(const Picture& stored, uint32_t code)
{
    // Bit 0 mirrors left to right, bit 1 top to bottom, and bit 2 swaps rows with columns after
    // the mirroring.
    const bool mirrorX = code & 1, mirrorY = code & 2, exchange = code & 4;
    Picture out;
    out.width = exchange ? stored.height : stored.width;
    out.height = exchange ? stored.width : stored.height;
    out.channels = stored.channels;
    out.pixels.resize(stored.pixels.size());
    uint8_t* p = out.pixels.data();
    // Codes 0 and 2 only.
    if (!exchange && !mirrorX) {  // rows kept whole, only their order changes
        const size_t rowBytes = size_t{stored.width} * stored.channels;
        for (uint32_t y = 0; y < out.height; ++y, p += rowBytes)
            std::memcpy(p, stored.at(0, mirrorY ? stored.height - 1 - y : y), rowBytes);
        return out;
    }
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            // (mx, my) in the mirrored picture, which the exchange reads transposed.
            const uint32_t mx = exchange ? y : x, my = exchange ? x : y;
            // Mirroring applies to stored coordinates. For code 5 and a 3 x 2 picture, output (0,
            // 0) reads stored (2, 0) and (1, 0) reads (2, 1): the right column becomes the top
            // row, a quarter turn anticlockwise.
            const uint32_t sx = mirrorX ? stored.width - 1 - mx : mx;
            const uint32_t sy = mirrorY ? stored.height - 1 - my : my;
            std::memcpy(p, stored.at(sx, sy), stored.channels);
            p += stored.channels;
        }
    }
    return out;
}
