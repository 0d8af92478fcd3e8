// `qvhost render`: the images of an uncompressed file as PNG pictures, as a viewer shows them.
//
// The conversion from stored rows to pixels is a pure function (renderProblem, renderPixels,
// applyOrientation); renderFile does the reading through the module and the writing.
#ifndef HOST_RENDER_H
#define HOST_RENDER_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host_session.h"

// What the stored rows of one image are, as the module answers it.
struct RenderGeometry {
    uint32_t width = 0;            // ImageWidth (256)
    uint32_t length = 0;           // ImageLength (257)
    uint32_t bitsPerSample = 1;    // BitsPerSample (258)
    uint32_t samplesPerPixel = 1;  // SamplesPerPixel (277)
    uint32_t photometric = 1;      // PhotometricInterpretation (262)
    bool separatePlanes = false;   // PlanarConfiguration (284) 2
    bool bigEndian = false;        // 16-bit samples are stored most significant byte first
    uint32_t fillOrder = 1;        // FillOrder (266) of the stored bytes the rows came from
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

// The samples per pixel of one plane, and the bytes of one stored row of one plane.
uint32_t planeSamples(const RenderGeometry& g);
uint64_t planeRowBytes(const RenderGeometry& g);
uint32_t planeCount(const RenderGeometry& g);

// Converts the stored rows to the picture as stored (orientation not applied). planes holds
// planeCount(g) buffers, each of length rows of planeRowBytes(g) bytes, back to back, in the
// bit order FillOrder 1 gives. renderProblem(g) must be empty; a palette image needs its whole
// colormap. 16-bit samples keep their high byte; n-bit grey values v become v x 255 / (2^n - 1),
// inverted for WhiteIsZero; associated alpha is divided out.
Picture renderPixels(const RenderGeometry& g, const std::vector<std::vector<uint8_t>>& planes);

// The displayed picture for a transform code (0 to 7) applied to the stored picture.
Picture applyOrientation(const Picture& stored, uint32_t code);

enum class RenderResult {
    Done,        // every image was rendered or reported as not renderable
    NotOpened,   // the module does not open the file
    WriteFailed  // a PNG could not be written
};

// Writes DIR/image<k>.png for each image k (in visit order) it can render, and tells on report
// one line per image: the file written, or why the image was not rendered.
RenderResult renderFile(LoadedModule& module, QvStream& stream, const std::string& dir,
                        std::ostream& report, std::string& error);

#endif
