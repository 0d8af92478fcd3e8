/*
 * Turns stored samples into the packed rows of a picture. renderProblem decides whether a geometry
 * can be shown and pictureFormat picks its channels and depth; a PixelConverter is then built for
 * the pair, with its tables worked out once. Its convert first tries to copy rows whole and
 * otherwise unpacks, scales and packs them pixel by pixel, writing only to the caller's output and
 * scratch. Whitening, mirroring and orientation work afterwards on rows already packed, so they
 * depend on the picture's format and no longer on the stored one.
 */
#include "host/render/pixel_conversion.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace {

enum Photometric : uint32_t {
    WhiteIsZero = 0,
    BlackIsZero = 1,
    Rgb = 2,
    Palette = 3,
    Separated = 5  // CMYK
};

// Samples of a pixel that carry colour. The result is also the index of the first extra sample:
// RGB with four samples has its alpha, if any, at index 3.
uint32_t colourSamples(const RenderGeometry& g)
{
    switch (g.photometric) {
    case Rgb: return 3;
    case Separated: return 4;
    default: return 1;
    }
}

// Only the first extra sample can be alpha, and only when its type says so: 1 is alpha already
// multiplied into the colour, 2 is alpha kept apart from it. Extra samples of another type, or
// with no type given, are left out of the picture.
bool hasAlpha(const RenderGeometry& g)
{
    return g.samplesPerPixel > colourSamples(g) && g.hasExtraSampleType &&
           (g.extraSampleType == 1 || g.extraSampleType == 2);
}

bool oneOf(uint32_t value, std::initializer_list<uint32_t> allowed)
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Depths of 17 to 31 have no way through: unpackRow gathers at most 15 bits in its packed case,
// and DepthScale has tables up to 16 bits and a shift for 32 alone.
bool greyOrRgbDepth(uint32_t bits) { return (bits >= 1 && bits <= 16) || bits == 32; }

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
    // A row starts on a byte boundary, and count covers its samples without the padding bits at
    // its end.
    switch (bits) {
    case 8:
        for (size_t i = 0; i < count; ++i) out[i] = row[i];
        return;
    case 16:
        for (size_t i = 0; i < count; ++i, row += 2)
            out[i] =
                bigEndian ? (uint32_t{row[0]} << 8) | row[1] : row[0] | (uint32_t{row[1]} << 8);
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
        // Bits gather at the low end of waiting and leave from its high end. With 12 bits and the
        // bytes AB CD EF, two bytes are read and ABC is given out, D stays with have at 4, then EF
        // joins it to make DEF.
        for (size_t i = 0; i < count; ++i) {
            while (have < bits) {
                waiting = (waiting << 8) | *row++;
                have += 8;
            }
            have -= bits;
            out[i] = (waiting >> have) & mask;
            // Reading stops as soon as a sample is complete, so at most 7 bits are left over here.
            waiting &= (1u << have) - 1;
        }
        return;
    }
    }
}

// Sample values of one depth at the picture's depth: kept where the depths agree, v x M / max
// rounded where they differ (M the picture depth's maximum), 16 bits their high byte at 8 bits,
// 32 bits their high 8 or 16.
class DepthScale {
public:
    // Depths up to 16 bits get a table with an entry for each possible sample, so the rounding
    // division is done once per value and not once per pixel. From 3 bits to 8, the value 3
    // becomes (3 x 255 + 3) / 7 = 109.
    DepthScale(uint32_t bits, uint32_t depth) : bits_(bits), depth_(depth)
    {
        // A table for 32 bits would need 2^32 entries, and shifting 1u by 32 is undefined, so this
        // must come before the maxima are computed.
        if (bits > 16) return;
        const uint32_t max = (1u << bits) - 1, top = (1u << depth) - 1;
        table_.resize(size_t{max} + 1);
        for (uint32_t v = 0; v <= max; ++v)
            table_[v] = static_cast<uint16_t>(bits == depth ? v
                                              : bits == 16 && depth == 8
                                                  ? v >> 8
                                                  : (uint64_t{v} * top + max / 2) / max);
    }
    // The table is read without a bounds check: v must fit in the stored depth, as unpackRow's
    // values do. A 32-bit sample shown at 8 bits is shifted by 24.
    uint32_t operator()(uint32_t v) const { return bits_ == 32 ? v >> (32 - depth_) : table_[v]; }

private:
    uint32_t bits_;
    uint32_t depth_;
    std::vector<uint16_t> table_;
};

// Undoes the multiplication by alpha, rounding to the nearest: colour 64 under alpha 128 with top
// 255 gives (64 x 255 + 64) / 128 = 128.
uint32_t divideOutAlpha(uint32_t colour, uint32_t alpha, uint32_t top)
{
    // A fully transparent pixel has no colour to recover; it becomes black, and the division by
    // zero is avoided.
    if (alpha == 0) return 0;
    // A colour larger than its alpha would pass the maximum, so it is held at top: 200 under alpha
    // 100 gives 255 and not 510.
    return std::min<uint32_t>(top,
                              static_cast<uint32_t>((uint64_t{colour} * top + alpha / 2) / alpha));
}

// Puts channel values of one depth into a picture row, packed as PNG packs them.
class RowPacker {
public:
    RowPacker(uint8_t* out, uint32_t depth) : p_(out), depth_(depth) {}
    // v must fit in the depth: below 8 bits it is merged unmasked, and a larger value would spill
    // into the pixels before it.
    void put(uint32_t v)
    {
        switch (depth_) {
        case 8: *p_++ = static_cast<uint8_t>(v); return;
        case 16:
            *p_++ = static_cast<uint8_t>(v >> 8);
            *p_++ = static_cast<uint8_t>(v);
            return;
        default:
            waiting_ = (waiting_ << depth_) | v;
            have_ += depth_;
            // Depths of 1, 2 and 4 divide 8, so the count lands on 8 exactly. At 2 bits the values
            // 1, 2, 3, 0 make the byte 0x6C.
            if (have_ == 8) {
                *p_++ = static_cast<uint8_t>(waiting_);
                waiting_ = 0;
                have_ = 0;
            }
        }
    }
    // The last byte of a row, its unused low bits 0.
    void finish()
    {
        // Moves a partly filled byte up to its high bits: three 1-bit pixels 1, 0, 1 become 0xA0.
        // Without this call the row's last pixels would be lost.
        if (have_ != 0) *p_++ = static_cast<uint8_t>(waiting_ << (8 - have_));
        waiting_ = 0;
        have_ = 0;
    }

private:
    uint8_t* p_;
    uint32_t depth_;
    uint32_t waiting_ = 0;
    unsigned have_ = 0;
};

// Bilevel rows to 8-bit grey, each stored byte eight pixels of 0 or 255 through a table.
void bilevelRowToEightBit(const uint8_t (*pixels)[8], const uint8_t* row, uint32_t width,
                          uint8_t* p)
{
    const uint32_t whole = width / 8, rest = width % 8;
    for (uint32_t i = 0; i < whole; ++i, p += 8) std::memcpy(p, pixels[row[i]], 8);
    // The last stored byte is read only when the width leaves pixels for it, and only those are
    // written: a width of 20 takes two whole bytes and 4 pixels of a third.
    if (rest != 0) std::memcpy(p, pixels[row[whole]], rest);
}

// How a row converts without looking at each sample.
enum class RowCopy {
    None,
    Bytes,         // the stored bytes are the picture's
    InvertBytes,   // every bit inverted: WhiteIsZero kept at its depth
    SwapBytes,     // 16-bit samples stored least significant byte first
    BilevelTable,  // 1-bit grey shown at 8 bits
};

// Picks the cheapest conversion that gives the same pixels as the sample by sample one. The choice
// depends on the geometry and format alone, so it holds for every row of the image.
RowCopy rowCopy(const RenderGeometry& g, const PictureFormat& f)
{
    const bool associated = hasAlpha(g) && g.extraSampleType == 1;
    // Separate planes with one sample per pixel are laid out just like interleaved samples.
    const bool oneBlock = !g.separatePlanes || g.samplesPerPixel == 1;
    // Samples spread over planes, colours to be divided by alpha, and samples to be dropped or
    // combined each need a look at every pixel.
    if (!oneBlock || associated || g.samplesPerPixel != f.channels) return RowCopy::None;
    // The interpretations whose values go into the picture unchanged, palette indices only while
    // they stay indices.
    const bool kept = g.photometric == BlackIsZero || g.photometric == Rgb ||
                      (g.photometric == Palette && f.indexed);
    if (g.bitsPerSample == f.depth && f.depth <= 8) {
        if (kept) return RowCopy::Bytes;
        // Limited to one sample per pixel, because inverting whole bytes would turn an alpha
        // sample over as well.
        if (g.photometric == WhiteIsZero && g.samplesPerPixel == 1) return RowCopy::InvertBytes;
    }
    if (g.bitsPerSample == 16 && f.depth == 16 && kept) {
        // PNG stores 16-bit samples high byte first, so samples in a big-endian file are already
        // in order.
        return g.bigEndian ? RowCopy::Bytes : RowCopy::SwapBytes;
    }
    // The comparison takes in WhiteIsZero and BlackIsZero alike; the table built in Tables
    // accounts for which of them it is.
    if (g.bitsPerSample == 1 && f.depth == 8 && g.samplesPerPixel == 1 &&
        g.photometric <= BlackIsZero)
        return RowCopy::BilevelTable;
    return RowCopy::None;
}

// A pixel of a packed row: its bits, or its bytes at depths of 8 and 16.
uint32_t pixelBits(const PictureFormat& f) { return f.channels * f.depth; }

// Copies one pixel between packed rows. The x positions count pixels, not bytes, and the two rows
// must not overlap where a pixel takes whole bytes, since memcpy moves it.
void copyPixel(const uint8_t* from, uint32_t fromX, uint8_t* to, uint32_t toX, uint32_t bits)
{
    if (bits % 8 == 0) {
        std::memcpy(to + size_t{toX} * (bits / 8), from + size_t{fromX} * (bits / 8), bits / 8);
        return;
    }
    // 1, 2 or 4 bits, from the high bit of each byte.
    const size_t fromBit = size_t{fromX} * bits, toBit = size_t{toX} * bits;
    const uint32_t mask = (1u << bits) - 1;
    // At 2 bits, pixel 5 starts at bit 10: byte 1, shifted down by 8 - 2 - 2 = 4.
    const uint32_t v = (from[fromBit / 8] >> (8 - bits - fromBit % 8)) & mask;
    const unsigned shift = static_cast<unsigned>(8 - bits - toBit % 8);
    uint8_t& byte = to[toBit / 8];
    // The pixel's old bits are cleared first and its neighbours' kept, so the target may hold
    // earlier contents, as it does when a row is mirrored in place.
    byte = static_cast<uint8_t>((byte & ~(mask << shift)) | (v << shift));
}

}  // namespace

// With planeCount this describes the layout: three interleaved samples are one plane of 3, three
// separate ones are 3 planes of 1.
uint32_t planeSamples(const RenderGeometry& g) { return g.separatePlanes ? 1 : g.samplesPerPixel; }

uint32_t planeCount(const RenderGeometry& g) { return g.separatePlanes ? g.samplesPerPixel : 1; }

// Rows are padded to a whole byte: 10 pixels of 3 interleaved 1-bit samples are 30 bits, so 4
// bytes.
uint64_t planeRowBytes(const RenderGeometry& g)
{
    return (uint64_t{g.width} * planeSamples(g) * g.bitsPerSample + 7) / 8;
}

// A palette counts as three channels here because its indices are taken as shown in colour;
// pictureFormat gives an indexed picture its single channel itself.
uint32_t pictureChannels(const RenderGeometry& g)
{
    const bool colour =
        g.photometric == Rgb || g.photometric == Palette || g.photometric == Separated;
    return (colour ? 3 : 1) + (hasAlpha(g) ? 1 : 0);
}

// An empty answer means the geometry can be rendered. The PixelConverter constructor throws on any
// other, so the conversion code below relies on these limits without testing them again.
std::string renderProblem(const RenderGeometry& g)
{
    const uint32_t bits = g.bitsPerSample;
    const std::string bitsText = " of " + std::to_string(bits) + " bits per sample";
    if (g.width == 0 || g.length == 0)
        return "it has no pixels (" + std::to_string(g.width) + " x " + std::to_string(g.length) +
               ")";
    switch (g.photometric) {
    case WhiteIsZero:
    case BlackIsZero:
        if (!greyOrRgbDepth(bits)) return "grey" + bitsText + " is not supported";
        break;
    case Rgb:
        if (!greyOrRgbDepth(bits)) return "RGB" + bitsText + " is not supported";
        break;
    case Palette:
        if (bits < 1 || bits > 8)
            return "palette indices" + bitsText +
                   " are not supported (the module gives no colormap above 8 bits)";
        // Three values for each possible index, so 768 at 8 bits. With this size no unpacked index
        // can reach past the palette in colourOf, which does not check. The depth was limited
        // first, which keeps the shift in range.
        if (g.colormap.size() != (size_t{3} << bits)) return "it has no colormap for its depth";
        break;
    case Separated:
        if (!oneOf(bits, {8, 16})) return "CMYK" + bitsText + " is not supported";
        break;
    default:
        return "PhotometricInterpretation " + std::to_string(g.photometric) +
               photometricName(g.photometric) + " is not supported";
    }
    const uint32_t base = colourSamples(g);
    // colourOf reads this many samples of each pixel, so fewer would take it into the next pixel
    // or past the row.
    if (g.samplesPerPixel < base)
        return std::to_string(g.samplesPerPixel) + " sample(s) per pixel are too few for " +
               (g.photometric == Rgb ? "RGB" : "CMYK");
    // applyOrientation uses the code as three separate bits, which gives 0 to 7.
    if (g.orientation > 7)
        return "orientation code " + std::to_string(g.orientation) + " is unknown";
    return {};
}

// eightBit asks for 8 bits per channel and no palette, whatever is stored. Otherwise the stored
// depth is kept where PNG has it and raised to 8 or 16 where it has not; 32 bits come down to 16.
PictureFormat pictureFormat(const RenderGeometry& g, bool eightBit)
{
    const bool alpha = hasAlpha(g);
    const uint32_t bits = g.bitsPerSample;
    if (eightBit) return {pictureChannels(g), 8, false};
    const uint32_t deep = bits <= 8 ? 8 : 16;
    switch (g.photometric) {
    case Palette:
        // PNG's indices come in 1, 2, 4 and 8 bits; an alpha sample makes it RGBA.
        if (alpha) return {4, 8, false};
        // Indices of another depth, such as 3 bits, are stored one to a byte, their values
        // unchanged.
        return {1, oneOf(bits, {1, 2, 4, 8}) ? bits : 8, true};
    case WhiteIsZero:
    case BlackIsZero:
        // PNG allows grey below 8 bits only without alpha; with alpha, or at a depth like 3 or 12
        // bits, the picture takes 8 or 16.
        if (!alpha && oneOf(bits, {1, 2, 4, 8})) return {1, bits, false};
        return {alpha ? 2u : 1u, deep, false};
    default: return {pictureChannels(g), deep, false};
    }
}

uint64_t pictureRowBytes(uint32_t width, const PictureFormat& format)
{
    return (uint64_t{width} * format.channels * format.depth + 7) / 8;
}

// The colormap holds all reds, then all greens, then all blues, 16 bits each; the palette wants
// RGB triples of 8 bits. With 16 entries, the green of entry 2 is at 16 + 2 = 18 and goes to byte
// 2 x 3 + 1 = 7 as its high byte.
std::vector<uint8_t> paletteOf(const RenderGeometry& g)
{
    const size_t entries = g.colormap.size() / 3;
    std::vector<uint8_t> palette(entries * 3);
    for (size_t i = 0; i < entries; ++i)
        for (size_t c = 0; c < 3; ++c)
            palette[i * 3 + c] = static_cast<uint8_t>(g.colormap[c * entries + i] >> 8);
    return palette;
}

// What a conversion looks up, filled by the constructor and only read afterwards, so that bands
// can be converted from one converter at once, each with its own scratch.
struct PixelConverter::Tables {
    Tables(const RenderGeometry& g, const PictureFormat& f)
        : scale(g.bitsPerSample, f.depth), copy(rowCopy(g, f))
    {
        if (copy == RowCopy::BilevelTable) {
            // The grey of a clear bit; a set bit gets the opposite. Under BlackIsZero the byte
            // 0xA0 becomes 255, 0, 255 and five zeros.
            const uint8_t zero = g.photometric == WhiteIsZero ? 255 : 0;
            for (int b = 0; b < 256; ++b)
                for (int bit = 0; bit < 8; ++bit)
                    bilevel[b][bit] =
                        (b >> (7 - bit)) & 1 ? static_cast<uint8_t>(255 - zero) : zero;
        }
        // An indexed picture carries its palette in the Picture instead and needs no colours
        // during conversion.
        if (g.photometric == Palette && !f.indexed) palette = paletteOf(g);
    }
    DepthScale scale;
    RowCopy copy;
    uint8_t bilevel[256][8] = {};
    std::vector<uint8_t> palette;  // RGB of each entry, when indices are shown as colours
};

PixelConverter::PixelConverter(const RenderGeometry& g, const PictureFormat& format)
    : g_(g), format_(format)
{
    // Checked before the tables are made, since their sizes and shifts are computed from the
    // depth.
    const std::string problem = renderProblem(g);
    if (!problem.empty()) throw std::invalid_argument("cannot render: " + problem);
    if (g.photometric == Palette && g.colormap.size() != (size_t{3} << g.bitsPerSample))
        throw std::invalid_argument("cannot render: no colormap for its depth");
    tables_ = std::make_unique<Tables>(g, format);
}

// Defined here, where Tables is a complete type, as destroying the unique_ptr to it requires.
PixelConverter::~PixelConverter() = default;

// Each plane pointer stands at the first of the rows to convert, with the rows following one
// another without gaps. Lengths are not checked: the caller provides rows times planeRowBytes in
// each plane and rows times pictureRowBytes in out.
void PixelConverter::convert(const std::vector<const uint8_t*>& planes, uint32_t rows, uint8_t* out,
                             ConversionScratch& scratch) const
{
    if (planes.size() != planeCount(g_)) throw std::invalid_argument("wrong number of planes");
    // The first plane is enough here, because rowCopy allows a whole copy only where one plane
    // holds all the samples. A false answer has written nothing.
    if (copyRows(planes[0], rows, out)) return;
    const size_t outBytes = static_cast<size_t>(pictureRowBytes(g_.width, format_));
    for (uint32_t y = 0; y < rows; ++y) convertRow(planes, y, out + outBytes * y, scratch);
}

// The layouts whose rows are copied whole, as bytes or through a table; false for the others.
bool PixelConverter::copyRows(const uint8_t* in, uint32_t rows, uint8_t* out) const
{
    const uint64_t rowBytes = planeRowBytes(g_);
    // The first three kinds treat the rows as a single run of bytes, which works because a stored
    // row and a picture row are then equally long.
    const size_t inBytes = static_cast<size_t>(rowBytes) * rows;
    switch (tables_->copy) {
    case RowCopy::Bytes: std::memcpy(out, in, inBytes); return true;
    case RowCopy::InvertBytes:
        for (size_t i = 0; i < inBytes; ++i) out[i] = static_cast<uint8_t>(~in[i]);
        return true;
    case RowCopy::SwapBytes:
        for (size_t i = 0; i + 1 < inBytes; i += 2) {
            out[i] = in[i + 1];
            out[i + 1] = in[i];
        }
        return true;
    case RowCopy::BilevelTable: {
        const size_t outBytes = static_cast<size_t>(pictureRowBytes(g_.width, format_));
        // Stored and shown rows differ in length here, so each is placed by its own stride: 10
        // pixels take 2 bytes stored and 10 shown.
        for (uint32_t y = 0; y < rows; ++y)
            bilevelRowToEightBit(tables_->bilevel, in + rowBytes * y, g_.width, out + outBytes * y);
        return true;
    }
    case RowCopy::None: break;
    }
    return false;
}

// One row of any other layout: its samples unpacked, then each pixel's colour and alpha packed.
void PixelConverter::convertRow(const std::vector<const uint8_t*>& planes, uint32_t y, uint8_t* out,
                                ConversionScratch& scratch) const
{
    const RenderGeometry& g = g_;
    const uint32_t base = colourSamples(g);
    const bool alpha = hasAlpha(g);
    const bool associated = alpha && g.extraSampleType == 1;
    const uint32_t top = (1u << format_.depth) - 1;
    // Samples shown: later extra samples are not.
    const uint32_t unpackedPlanes = g.separatePlanes ? base + (alpha ? 1 : 0) : 1;
    // Interleaved samples are unpacked all together, the unshown ones included, since sample finds
    // a value by its position in the pixel.
    const size_t perPlane = size_t{g.width} * (g.separatePlanes ? 1 : g.samplesPerPixel);
    auto& values = scratch.values;
    // The scratch keeps its memory from row to row, so after the first row these resizes normally
    // allocate nothing.
    values.resize(unpackedPlanes);
    const uint64_t rowBytes = planeRowBytes(g);
    // With separate planes, those after the colours and the alpha are never read.
    for (uint32_t plane = 0; plane < unpackedPlanes; ++plane) {
        values[plane].resize(perPlane);
        unpackRow(planes[plane] + rowBytes * y, perPlane, g.bitsPerSample, g.bigEndian,
                  values[plane].data());
    }
    RowPacker packer(out, format_.depth);
    for (uint32_t x = 0; x < g.width; ++x) {
        uint32_t colour[3];
        const uint32_t n = colourOf(scratch, x, colour);
        // The alpha is the first sample after the colours, scaled like them, so that
        // divideOutAlpha compares values of one depth.
        const uint32_t a = alpha ? tables_->scale(sample(scratch, x, base)) : top;
        if (associated)  // the colour was multiplied by the alpha; a viewer divides it out
            for (uint32_t c = 0; c < n; ++c) colour[c] = divideOutAlpha(colour[c], a, top);
        for (uint32_t c = 0; c < n; ++c) packer.put(colour[c]);
        if (alpha) packer.put(a);
    }
    packer.finish();
}

// Sample s of pixel x in the row unpacked.
uint32_t PixelConverter::sample(const ConversionScratch& scratch, uint32_t x, uint32_t s) const
{
    // Interleaved, sample 1 of pixel 2 with 4 samples per pixel is value 2 x 4 + 1 = 9. With
    // separate planes, s must be one of those convertRow unpacked.
    return g_.separatePlanes ? scratch.values[s][x]
                             : scratch.values[0][size_t{x} * g_.samplesPerPixel + s];
}

// Pixel x's colour in the picture's depth, by photometric interpretation; how many channels.
uint32_t PixelConverter::colourOf(const ConversionScratch& scratch, uint32_t x,
                                  uint32_t colour[3]) const
{
    const Tables& t = *tables_;
    switch (g_.photometric) {
    case Palette: {
        const uint32_t index = sample(scratch, x, 0);
        if (format_.indexed) {
            // An index is never scaled: another value would point at another colour.
            colour[0] = index;
            return 1;
        }
        for (uint32_t c = 0; c < 3; ++c) colour[c] = t.palette[size_t{index} * 3 + c];
        return 3;
    }
    case Separated: {
        // R = (max - C)(max - K) / max, rounded; likewise G from M and B from Y.
        const uint32_t bits = g_.bitsPerSample;
        const uint64_t max = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        // What the black sample leaves of full brightness, a factor common to the three colours.
        const uint64_t white = max - sample(scratch, x, 3);
        // Computed at the stored depth and scaled last. In 8 bits, C = 128 with K = 55 gives (127
        // x 200 + 127) / 255 = 100.
        for (uint32_t c = 0; c < 3; ++c)
            colour[c] = t.scale(
                static_cast<uint32_t>(((max - sample(scratch, x, c)) * white + max / 2) / max));
        return 3;
    }
    case WhiteIsZero:
        // Inverted after scaling, against the picture's maximum: a 4-bit 3 shown at 8 bits scales
        // to 51 and becomes 204.
        colour[0] = ((1u << format_.depth) - 1) - t.scale(sample(scratch, x, 0));
        return 1;
    default: {
        // BlackIsZero and RGB end here, renderProblem having refused the interpretations not named
        // above.
        const uint32_t base = colourSamples(g_);
        for (uint32_t c = 0; c < base; ++c) colour[c] = t.scale(sample(scratch, x, c));
        return base;
    }
    }
}

// The pixels are left unallocated: a picture written band by band needs only the palette from
// this, and one gathered whole sizes them itself.
Picture emptyPicture(const RenderGeometry& g, const PictureFormat& format)
{
    Picture out;
    out.width = g.width;
    out.height = g.length;
    out.channels = format.channels;
    out.depth = format.depth;
    out.indexed = format.indexed;
    if (format.indexed) out.palette = paletteOf(g);
    return out;
}

Picture renderPixels(const RenderGeometry& g, const PictureFormat& format,
                     const std::vector<std::vector<uint8_t>>& planes)
{
    const PixelConverter converter(g, format);
    const uint64_t rowBytes = planeRowBytes(g);
    if (planes.size() != planeCount(g)) throw std::invalid_argument("wrong number of planes");
    std::vector<const uint8_t*> rows;
    for (const auto& plane : planes) {
        // convert trusts the lengths behind its pointers, so a short plane has to be caught here.
        if (plane.size() < rowBytes * g.length) throw std::invalid_argument("plane too short");
        rows.push_back(plane.data());
    }
    Picture out = emptyPicture(g, format);
    out.pixels.resize(static_cast<size_t>(pictureRowBytes(g.width, format) * g.length));
    ConversionScratch scratch;
    converter.convert(rows, g.length, out.pixels.data(), scratch);
    return out;
}

Picture renderPixels(const RenderGeometry& g, const std::vector<std::vector<uint8_t>>& planes)
{
    // Done first, so that the format is chosen only for a geometry known to be renderable.
    const std::string problem = renderProblem(g);
    if (!problem.empty()) throw std::invalid_argument("cannot render: " + problem);
    return renderPixels(g, pictureFormat(g, true), planes);
}

// Sets the bits of count pixels from first on, which is white in grey and RGB and also makes an
// alpha channel opaque. In an indexed picture it would give the highest index instead, whatever
// its colour.
void whitenPixels(uint8_t* row, uint32_t width, uint32_t first, uint32_t count,
                  const PictureFormat& format)
{
    const uint64_t bits = pixelBits(format);
    uint64_t from = first * bits;
    // A run reaching the right edge goes on to the end of its last byte, padding included. With 10
    // pixels of 1 bit, first 6 and count 4 whiten bits 6 to 15. A run past the edge is cut there.
    const uint64_t to =
        first + uint64_t{count} >= width ? (width * bits + 7) / 8 * 8 : (first + count) * bits;
    // The count needs its own test: an empty run at the right edge would otherwise still set the
    // padding bits.
    if (count == 0 || from >= to) return;
    // Bits from the high bit of each byte: the ragged ends one at a time, whole bytes at once.
    for (; from < to && from % 8 != 0; ++from)
        row[from / 8] |= static_cast<uint8_t>(0x80 >> (from % 8));
    // from is now on a byte boundary, or has reached to, which leaves zero bytes here.
    const uint64_t wholeBytes = (to - from) / 8;
    std::memset(row + from / 8, 0xFF, static_cast<size_t>(wholeBytes));
    for (from += wholeBytes * 8; from < to; ++from)
        row[from / 8] |= static_cast<uint8_t>(0x80 >> (from % 8));
}

// Reverses a row in place. The width must be at least 1, since width - 1 is unsigned and would
// wrap.
void mirrorRow(uint8_t* row, uint32_t width, const PictureFormat& format)
{
    const uint32_t bits = pixelBits(format);
    if (bits % 8 == 0) {
        const size_t size = bits / 8;
        // Holds the largest pixel there is, four channels of 16 bits.
        uint8_t swap[8];
        for (uint32_t x = 0, r = width - 1; x < r; ++x, --r) {
            std::memcpy(swap, row + x * size, size);
            std::memcpy(row + x * size, row + r * size, size);
            std::memcpy(row + r * size, swap, size);
        }
        return;
    }
    // Pixels sharing a byte are read from a copy, as writing the left ones would destroy the right
    // ones still to be read. Padding stays at the row's end, because pixels are placed by position
    // and not by reversing bytes.
    const std::vector<uint8_t> copy(row, row + (size_t{width} * bits + 7) / 8);
    for (uint32_t x = 0; x < width; ++x) copyPixel(copy.data(), width - 1 - x, row, x, bits);
}

// Bit 1 of the code mirrors left to right, bit 2 top to bottom, and bit 4 then exchanges rows and
// columns, which also swaps the width and height. The stored picture is left as it was and the
// result is a second one, so both are in memory for a while.
Picture applyOrientation(const Picture& stored, uint32_t code)
{
    const bool mirrorX = code & 1, mirrorY = code & 2, exchange = code & 4;
    Picture out;
    out.width = exchange ? stored.height : stored.width;
    out.height = exchange ? stored.width : stored.height;
    out.channels = stored.channels;
    out.depth = stored.depth;
    out.indexed = stored.indexed;
    out.palette = stored.palette;
    out.pixels.resize(out.rowBytes() * out.height);
    const size_t rowBytes = out.rowBytes();
    if (!exchange) {  // rows kept whole, only their order changes, then perhaps mirrored
        for (uint32_t y = 0; y < out.height; ++y) {
            uint8_t* p = out.pixels.data() + rowBytes * y;
            std::memcpy(p, stored.row(mirrorY ? stored.height - 1 - y : y), rowBytes);
            // Mirrors the copy just made, so a half turn, code 3, is reversed row order plus this.
            if (mirrorX) mirrorRow(p, out.width, out.format());
        }
        return out;
    }
    const uint32_t bits = pixelBits(out.format());
    // One output row runs down a column of the stored picture, so pixels are fetched singly from
    // as many rows.
    for (uint32_t y = 0; y < out.height; ++y) {
        uint8_t* p = out.pixels.data() + rowBytes * y;
        for (uint32_t x = 0; x < out.width; ++x) {
            // (mx, my) in the mirrored picture, which the exchange reads transposed.
            const uint32_t mx = y, my = x;
            // Code 5 on a picture 3 wide and 2 high gives one 2 wide and 3 high. Its pixel (1, 0)
            // has mx = 0 and my = 1, so it comes from stored (2, 1): the right column becomes the
            // top row, a quarter turn anticlockwise.
            const uint32_t sx = mirrorX ? stored.width - 1 - mx : mx;
            const uint32_t sy = mirrorY ? stored.height - 1 - my : my;
            copyPixel(stored.row(sy), sx, p, x, bits);
        }
    }
    return out;
}
