// What a run of `qvhost render` is asked to do. Set before the run starts and read-only while
// it runs: the workers share one copy.
#ifndef HOST_RENDER_RENDER_OPTIONS_H
#define HOST_RENDER_RENDER_OPTIONS_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/render/png_writer.h"
#include "host/render/progress.h"
#include "shell/qv_interfaces.h"

// Where rendering spends its time, for benchmarks: seconds in the decoders and in writing PNGs.
struct RenderTimes {
    double decoding = 0;
    double pngWriting = 0;
};

struct RenderOptions {
    int32_t page = 0;      // render this page alone (counted from 1); 0 for every image
    bool reduced = false;  // render the reduced-resolution image alone
    // Bytes of pixels held at once: a band of stored samples and of picture, the PNG writer's
    // bands in flight, and the whole picture where the orientation needs it.
    uint64_t pixelMemory = uint64_t{1} << 30;
    // Pixels an image may have (width x length): the work it can cost is bounded too.
    uint64_t maxPixels = uint64_t{1} << 32;
    bool eightBit = false;  // every picture at 8 bits per channel, palettes as RGB
    // Threads in all: images rendered at once, each by one worker with its own stream and
    // reader, and the bands of their PNGs compressed on the threads the images leave free.
    // Workers beyond the first need openStream; one image (page or reduced) takes one worker.
    int jobs = 1;
    std::function<std::shared_ptr<QvStream>()> openStream;  // a new stream over the same file
    // Bytes of filtered rows in each band of a PNG, compressed on its own: a fixed size, so that
    // the files' bytes do not depend on jobs. Small in tests, so that small images have many.
    size_t pngBandBytes = PNG_BAND_BYTES;
    // Where each PNG goes, null with why in error when it cannot; when not given, a file at
    // the path written whole or not at all (atomic_file.h), its folder made when first needed.
    std::function<std::unique_ptr<ByteSink>(const std::string& path, std::string& error)>
        createSink;
    // When given, read at every band: once not 0, the images in progress stop and keep no file,
    // and no other image starts. The signal that interrupted the run (interruption.h).
    const std::atomic<int>* interruption = nullptr;
    Progress* progress = nullptr;  // shown for many pages or a big image; null for none
    RenderTimes* times = nullptr;  // added to when given
};

#endif
