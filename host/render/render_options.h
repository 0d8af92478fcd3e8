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

// Bytes of stored samples in one band of an image unless asked otherwise: enough that a task
// costs nothing beside its decoding, few enough that a big image has many.
constexpr size_t IMAGE_BAND_BYTES = size_t{256} << 10;

struct RenderOptions {
    int32_t page = 0;      // render this page alone (counted from 1); 0 for every image
    bool reduced = false;  // render the reduced-resolution image alone
    // Bytes of pixels held at once by every worker together: each image's bands in flight
    // (their stored samples, blocks and picture rows), its PNG writer's bands, and the whole
    // picture where the orientation needs it.
    uint64_t pixelMemory = uint64_t{1} << 30;
    // Pixels an image may have (width x length): the work it can cost is bounded too.
    uint64_t maxPixels = uint64_t{1} << 32;
    bool eightBit = false;  // every picture at 8 bits per channel, palettes as RGB
    // Threads in all: images rendered at once, each by one worker with its own stream and
    // reader, and the bands of each image decoded and of its PNG compressed on the threads the
    // images leave free.
    // Workers beyond the first need openStream; one image (page or reduced) takes one worker.
    int jobs = 1;
    std::function<std::shared_ptr<QvStream>()> openStream;  // a new stream over the same file
    // Bytes of stored samples in each band of an image (whole strips or rows of tiles, at
    // least one), decoded and converted as one task: a fixed size, like the PNG's bands. Small
    // in tests, so that small images have many bands in flight.
    size_t bandBytes = IMAGE_BAND_BYTES;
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
    RenderTimes* times = nullptr;  // added to when given, once the run ends
};

#endif
