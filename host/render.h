// `qvhost render`: the images of a file as PNG pictures, as a viewer shows them.
//
// Reading goes through the module's interfaces (image_blocks.h), one decoding step per strip or
// tile (block_decoding.h), a band of rows at a time; the conversion to pixels is a pure function
// (pixel_conversion.h); the PNG writer takes the bands as they come (png_writer.h), unless the
// image's orientation needs the whole picture first; image_rendering.h does one image.
// renderFile picks the images, shares them among its workers within one memory bound, and tells
// what it did in image order.
#ifndef HOST_RENDER_H
#define HOST_RENDER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "host_session.h"
#include "pixel_conversion.h"
#include "png_writer.h"
#include "progress.h"

// Where rendering spends its time, for benchmarks: seconds in the decoders and in writing PNGs.
struct RenderTimes {
    double decoding = 0;
    double pngWriting = 0;
};

struct RenderOptions {
    int32_t page = 0;      // render this page alone (counted from 1); 0 for every image
    bool reduced = false;  // render the reduced-resolution image alone
    // Bytes of pixels held at once: a band of stored samples and of picture, the PNG writer's
    // state, and the whole picture where the orientation needs it.
    uint64_t pixelMemory = uint64_t{1} << 30;
    // Pixels an image may have (width x length): the work it can cost is bounded too.
    uint64_t maxPixels = uint64_t{1} << 32;
    bool eightBit = false;  // every picture at 8 bits per channel, palettes as RGB
    // Images rendered at once, each by one worker with its own stream and reader. Workers
    // beyond the first need openStream; one image (page or reduced) takes one worker.
    int jobs = 1;
    std::function<std::shared_ptr<QvStream>()> openStream;  // a new stream over the same file
    // A big image streamed has its rows compressed on a thread of its own while its next band
    // decodes. Off, the times above split as the work does.
    bool writerThread = false;
    // Where each PNG goes; files at the path when not given.
    std::function<std::unique_ptr<ByteSink>(const std::string& path, std::string& error)>
        createSink;
    Progress* progress = nullptr;  // shown for many pages or a big image; null for none
    RenderTimes* times = nullptr;  // added to when given
};

enum class RenderResult {
    Done,         // every image asked for was rendered or reported as not renderable
    NotOpened,    // the module does not open the file
    NoSuchImage,  // the page or the reduced image asked for is not in the file
    WriteFailed   // a PNG could not be written
};

// Writes DIR/image<k>.png for each image k (in visit order: pages, then the reduced image) asked
// for that it can render, and tells on report one line per image, in image order whatever the
// order the workers finish in: the file written (with a note when rows are missing), or why the
// image was not rendered.
RenderResult renderFile(LoadedModule& module, QvStream& stream, const std::string& dir,
                        const RenderOptions& options, std::ostream& report, std::string& error);

#endif
