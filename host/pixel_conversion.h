// From an image's stored samples to an 8-bit picture, as a viewer shows it: a pure function of
// the geometry the module answers and the decoded rows, apart from any file.
#ifndef HOST_PIXEL_CONVERSION_H
#define HOST_PIXEL_CONVERSION_H

#include <cstdint>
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

// An 8-bit picture: rows top to bottom, channels interleaved (1 grey, 2 grey and alpha, 3 RGB,
// 4 RGBA).
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* at(uint32_t x, uint32_t y) const
    {
        return pixels.data() + (size_t{y} * width + x) * channels;
    }
};

// Why the image cannot be rendered; empty when it can. Does not look at the colormap's size.
std::string renderProblem(const RenderGeometry& g);

// The samples per pixel of one plane, the bytes of one stored row of one plane, the planes.
uint32_t planeSamples(const RenderGeometry& g);
uint64_t planeRowBytes(const RenderGeometry& g);
uint32_t planeCount(const RenderGeometry& g);
// The channels of the picture renderPixels makes.
uint32_t pictureChannels(const RenderGeometry& g);

// Converts the stored rows to the picture as stored (orientation not applied). planes holds
// planeCount(g) buffers, each of length rows of planeRowBytes(g) bytes, back to back, samples
// packed from the high bit of each byte. renderProblem(g) must be empty; a palette image needs
// its whole colormap. Samples of n bits become v x 255 / (2^n - 1), rounded, those of 16 and 32
// bits their high byte; WhiteIsZero is inverted, CMYK made RGB, associated alpha divided out.
// Throws std::invalid_argument on a geometry or planes it cannot take.
Picture renderPixels(const RenderGeometry& g, const std::vector<std::vector<uint8_t>>& planes);
// The same, taking the planes: 8-bit grey or RGB rows that need no conversion become the
// picture without a copy.
Picture renderPixels(const RenderGeometry& g, std::vector<std::vector<uint8_t>>&& planes);

// Makes rows from `first` on white and opaque: the rows a partial picture lacks.
void whitenRowsFrom(Picture& picture, uint32_t first);

// The displayed picture for a transform code (0 to 7) applied to the stored picture.
Picture applyOrientation(const Picture& stored, uint32_t code);

#endif
