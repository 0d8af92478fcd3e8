// What rendering one image takes, worked out once before its first row: how it is stored and
// what it is (asked of the module), the picture's format, whether the orientation needs the
// whole picture first, the sizes shown, how its blocks are cut into bands, and the bytes of
// pixels it holds at once, the bands in flight and the PNG writer's included. The rendering then
// follows the plan and works out nothing again.
#ifndef HOST_RENDER_IMAGE_PLAN_H
#define HOST_RENDER_IMAGE_PLAN_H

#include <cstdint>
#include <string>

#include "host/render/image_storage.h"
#include "host/render/pixel_conversion.h"
#include "host/render/render_options.h"

// Bands read, being decoded and converted, or waiting for the writer, at most, whatever the
// threads: enough to keep every core of a big machine busy on one image.
constexpr uint32_t BANDS_IN_FLIGHT = 32;

// How an image's rows are cut into bands: whole strips (of every plane) or whole rows of tiles,
// as many as make bandBytes of stored samples, at least one. Each band is decoded and converted
// as one task; the cut depends on the file and the options alone, never on the threads.
struct BandLayout {
    uint32_t blockRows = 1;      // rows of a strip or of a row of tiles, at most the image's
    uint64_t blockRowsDown = 1;  // strips of each plane, or rows of tiles, of the image
    uint32_t blockRowsPerBand = 1;
    uint32_t rows = 1;           // of each band but perhaps the last
    uint32_t count = 1;          // bands of the image
    uint64_t planeRowBytes = 0;  // one stored row of one plane
    uint64_t tileRowBytes = 0;   // tiles: one row of a tile as stored
    uint64_t tilesAcross = 0;    // tiles: in a row of tiles
    // The stored bytes of a band's blocks that a task is handed at most: a band whose blocks
    // claim more is decoded by the image's worker block by block, as it reads them.
    uint64_t blockBytes = 0;
    uint32_t inFlight = 1;     // bands held at once; with one, each is decoded as it is read
    uint32_t pngInFlight = 1;  // bands of the PNG being compressed or waiting, at most
};

struct ImagePlan {
    ImageStorage storage;
    RenderGeometry g;         // the byte order of its samples too
    PictureFormat format;     // the picture's, as options ask
    PictureFormat fallback;   // an indexed picture that lacks rows is made again in this
    bool whole = false;       // the orientation needs the whole picture before its first row
    uint32_t shownWidth = 0;  // the picture's size once oriented
    uint32_t shownHeight = 0;
    BandLayout bands;
    bool big = false;     // its rows shown on the progress line
    uint64_t least = 0;   // bytes of pixels it needs at the least: one band at a time
    uint64_t needed = 0;  // bytes of pixels held at once with bands.inFlight bands, at most bound
};

// The plan of the reader's current image in a file of fileSize bytes whose byte order is
// bigEndian, for a run whose workers share bound bytes of pixels; or why the image cannot be
// rendered (the plan then is not whole). An image needing more than bound at the least has its
// plan made all the same: the caller tells why it is not rendered.
std::string planImage(QvImageReader& reader, bool bigEndian, uint64_t fileSize,
                      const RenderOptions& options, uint64_t bound, ImagePlan& plan);

#endif
