// What rendering one image takes, worked out once before its first row: how it is stored and
// what it is (asked of the module), the picture's format, whether the orientation needs the
// whole picture first, the sizes shown, and the bytes of pixels it holds at once, the PNG
// writer's bands in flight included. The rendering then follows the plan and works out nothing
// again.
#ifndef HOST_RENDER_IMAGE_PLAN_H
#define HOST_RENDER_IMAGE_PLAN_H

#include <cstdint>
#include <string>

#include "host/render/image_blocks.h"
#include "host/render/pixel_conversion.h"
#include "host/render/render_options.h"

struct ImagePlan {
    ImageStorage storage;
    RenderGeometry g;         // the byte order of its samples too
    PictureFormat format;     // the picture's, as options ask
    PictureFormat fallback;   // an indexed picture that lacks rows is made again in this
    bool whole = false;       // the orientation needs the whole picture before its first row
    uint32_t shownWidth = 0;  // the picture's size once oriented
    uint32_t shownHeight = 0;
    uint32_t bandRows = 0;  // rows of each band read
    bool big = false;       // its rows shown on the progress line
    uint64_t needed = 0;    // bytes of pixels held at once, in format or fallback
};

// The plan of the reader's current image in a file of fileSize bytes whose byte order is
// bigEndian; or why the image cannot be rendered (the plan then is not whole).
std::string planImage(QvImageReader& reader, bool bigEndian, uint64_t fileSize,
                      const RenderOptions& options, ImagePlan& plan);

#endif
