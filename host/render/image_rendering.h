// One image of `qvhost render` into its PNG: its plan (image_plan.h) within the bounds on pixels
// and pixel memory, then its bands read, decoded and converted on the pool (image_blocks.h) and
// written (png_writer.h) in order as they come, or the whole picture gathered where the
// orientation needs it.
#ifndef HOST_RENDER_IMAGE_RENDERING_H
#define HOST_RENDER_IMAGE_RENDERING_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/render/image_blocks.h"
#include "host/render/image_plan.h"
#include "host/render/pixel_budget.h"
#include "host/render/pixel_conversion.h"
#include "host/render/png_writer.h"
#include "host/render/render_options.h"
#include "host/render/work_pool.h"
#include "host/session/reader_session.h"
#include "host/support/run_outcome.h"

// The buffers of one worker's images that it keeps for the next between images, beyond the
// pixel-memory bound: small pages reuse them instead of allocating their own.
constexpr uint64_t KEPT_BUFFER_BYTES = uint64_t{1} << 20;

// What rendering one image came to: the text after "image k (page p): " on its report line, and
// how it falls short of the image whole in its file.
struct ImageResult {
    std::string line;
    Shortfall shortfall = Shortfall::None;
    bool interrupted = false;  // stopped by an interruption before its file was complete
};

// Renders the current image of one reader, for one worker.
class ImageRendering {
public:
    // The file's byte order and size; options, budget, pool (for the images' bands and their
    // PNGs' bands) and times (this worker's, added to when not null) outlive this.
    ImageRendering(QvImageReader& reader, bool bigEndian, uint64_t fileSize,
                   const RenderOptions& options, PixelBudget& budget, WorkPool& pool,
                   RenderTimes* times);

    // Renders the current image, number image, into path.
    ImageResult render(int image, const std::string& path);

private:
    class PictureRun;
    std::unique_ptr<ByteSink> openSink(const std::string& path, std::string& error) const;
    bool interrupted() const;
    ImageResult renderAs(const std::string& path, const ImagePlan& plan,
                         const PictureFormat& format, bool& lacksRows);

    QvImageReader& reader_;
    bool bigEndian_;
    uint64_t fileSize_;
    const RenderOptions& options_;
    PixelBudget& budget_;
    WorkPool& pool_;
    RenderTimes* times_;
    PngBanding banding_;
    int image_ = 0;
    // Kept from one image to the next, within KEPT_BUFFER_BYTES.
    BandBuffers buffers_;
    PngScratch png_;
};

#endif
