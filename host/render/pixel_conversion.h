// From an image's stored samples to the picture a viewer shows, at the depth the samples have
// (or at 8 bits when asked): a pure function of the geometry the module answers and the decoded
// rows, apart from any file.
#ifndef HOST_RENDER_PIXEL_CONVERSION_H
#define HOST_RENDER_PIXEL_CONVERSION_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the stored rows of one image are, as the module answers it.
struct RenderGeometry {
    uint32_t width = 0;            // ImageWidth (256)
    uint32_t length = 0;           // ImageLength (257)
    uint32_t bitsPerSample = 1;    // BitsPerSample (258)
    uint32_t samplesPerPixel = 1;  // SamplesPerPixel (277)
    uint32_t photometric = 1;      // PhotometricInterpretation (262)
    bool separatePlanes = false;   // PlanarConfiguration (284) 2
    bool bigEndian = false;        // 16- and 32-bit samples are stored most significant byte first
    bool hasExtraSampleType = false;
    uint32_t extraSampleType = 0;  // ExtraSamples (338): 0 unspecified, 1 associated alpha,
                                   // 2 unassociated alpha
    uint32_t orientation = 0;      // the module's transform code (274): bit 0 mirrors left and
                                   // right, bit 1 top and bottom, bit 2 then exchanges rows and
                                   // columns
    // Palette images: 3 x 2^bitsPerSample 16-bit entries, the red block, then green, then blue.
    std::vector<uint16_t> colormap;
};

// How a picture's pixels are kept: as PNG keeps them.
struct PictureFormat {
    uint32_t channels = 1;  // 1 grey or palette index, 2 grey and alpha, 3 RGB, 4 RGBA
    uint32_t depth = 8;     // bits per channel: 1, 2, 4, 8 or 16
    bool indexed = false;   // one channel of indices into the picture's palette
};

// A picture: rows top to bottom, each row's channels interleaved and packed as in PNG (depths
// below 8 from the high bit of each byte, a row ending on a whole byte; 16 bits most
// significant byte first).
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;
    uint32_t depth = 8;
    bool indexed = false;
    std::vector<uint8_t> palette;  // indexed pictures: red, green, blue of each entry
    std::vector<uint8_t> pixels;

    PictureFormat format() const { return {channels, depth, indexed}; }
    size_t rowBytes() const { return (size_t{width} * channels * depth + 7) / 8; }
    const uint8_t* row(uint32_t y) const { return pixels.data() + rowBytes() * y; }
};

// Why the image cannot be rendered; empty when it can. Does not look at the colormap's size.
std::string renderProblem(const RenderGeometry& g);

// The samples per pixel of one plane, the bytes of one stored row of one plane, the planes.
uint32_t planeSamples(const RenderGeometry& g);
uint64_t planeRowBytes(const RenderGeometry& g);
uint32_t planeCount(const RenderGeometry& g);
// The channels of the 8-bit picture renderPixels makes.
uint32_t pictureChannels(const RenderGeometry& g);

// The picture's format for an image: its samples kept (grey of 1, 2, 4 and 8 bits at their
// depth, deeper samples at 16 bits, palettes indexed at their depth), or with eightBit every
// channel at 8 bits and palettes as RGB. renderProblem(g) must be empty.
PictureFormat pictureFormat(const RenderGeometry& g, bool eightBit);
// Bytes of one picture row of that format.
uint64_t pictureRowBytes(uint32_t width, const PictureFormat& format);
// The PLTE entries of an indexed format: the colormap's high bytes, red, green, blue.
std::vector<uint8_t> paletteOf(const RenderGeometry& g);

// Converts stored rows to picture rows of one format, a band of rows at a time; made once per
// image, since its tables cost more than a small band.
// What converting rows needs besides the converter's tables: one row's samples of each plane,
// unpacked. Each thread that converts has its own, so that one converter serves them all.
struct ConversionScratch {
    std::vector<std::vector<uint32_t>> values;
};

class PixelConverter {
public:
    // renderProblem(g) must be empty; a palette image needs its whole colormap. Throws
    // std::invalid_argument when it is not so.
    PixelConverter(const RenderGeometry& g, const PictureFormat& format);
    ~PixelConverter();
    PixelConverter(const PixelConverter&) = delete;
    PixelConverter& operator=(const PixelConverter&) = delete;

    // rows stored rows, planeCount(g) planes of planeRowBytes(g) bytes a row, into rows of
    // pictureRowBytes(width, format) bytes at out. Samples of n bits become v x M / (2^n - 1)
    // rounded where the depth changes (M the depth's maximum), those of 32 bits their high 8 or
    // 16, 16 bits their high byte at 8; WhiteIsZero is inverted, CMYK made RGB, associated
    // alpha divided out.
    void convert(const std::vector<const uint8_t*>& planes, uint32_t rows, uint8_t* out,
                 ConversionScratch& scratch) const;

private:
    struct Tables;
    bool copyRows(const uint8_t* in, uint32_t rows, uint8_t* out) const;
    void convertRow(const std::vector<const uint8_t*>& planes, uint32_t y, uint8_t* out,
                    ConversionScratch& scratch) const;
    uint32_t sample(const ConversionScratch& scratch, uint32_t x, uint32_t s) const;
    uint32_t colourOf(const ConversionScratch& scratch, uint32_t x, uint32_t colour[3]) const;
    RenderGeometry g_;
    PictureFormat format_;
    std::unique_ptr<Tables> tables_;
};

// A picture of the image's size in format, with its palette when indexed; no pixels yet.
Picture emptyPicture(const RenderGeometry& g, const PictureFormat& format);

// The whole picture of format from whole planes (each of g.length rows). Throws
// std::invalid_argument on a geometry or planes it cannot take.
Picture renderPixels(const RenderGeometry& g, const PictureFormat& format,
                     const std::vector<std::vector<uint8_t>>& planes);
// The 8-bit picture (pictureFormat(g, true)).
Picture renderPixels(const RenderGeometry& g, const std::vector<std::vector<uint8_t>>& planes);

// Makes count pixels from column first of one picture row of width pixels white and opaque
// (every bit of their channels set): pixels a damaged block lost. Reaching the row's last pixel,
// it sets the padding bits after it too, so that a row lost whole is all ones. Not for indexed
// pictures, which have no sure white.
void whitenPixels(uint8_t* row, uint32_t width, uint32_t first, uint32_t count,
                  const PictureFormat& format);

// Mirrors one picture row of width pixels left and right, in place.
void mirrorRow(uint8_t* row, uint32_t width, const PictureFormat& format);

// The displayed picture for a transform code (0 to 7) applied to the stored picture.
Picture applyOrientation(const Picture& stored, uint32_t code);

#endif
