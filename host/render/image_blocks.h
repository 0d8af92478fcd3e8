// An image's strips or tiles, read by the image's worker through its reader in file order, a
// band at a time, and decoded and converted band by band on the run's pool (band_decoding.h):
// a bounded number of bands ahead of the one being handed on, which goes on in row order with
// the parts that damaged blocks lost. What is held at once is the bands in flight, never the
// image.
#ifndef HOST_RENDER_IMAGE_BLOCKS_H
#define HOST_RENDER_IMAGE_BLOCKS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/render/band_decoding.h"
#include "host/render/image_losses.h"
#include "host/render/image_plan.h"
#include "host/render/work_pool.h"
#include "host/session/reader_session.h"

// Rows of a band handed on, converted: rows rows from firstRow, at pictureRows (null when the
// picture is whole: they are in it already), valid during the call. wholeLost says that no
// pixel of them is kept: they are white.
struct Band {
    uint32_t firstRow = 0;
    uint32_t rows = 0;
    const uint8_t* pictureRows = nullptr;
    bool wholeLost = false;
};

// Takes the rows of each strip, or row of tiles, in order; returns false to stop reading.
using BandSink = std::function<bool(const Band& band)>;

// The bands a worker's images are read into, kept for the next image: made anew for each, they
// would cost a small page more than decoding it.
struct BandBuffers {
    std::vector<std::unique_ptr<BandWork>> spare;
    std::vector<uint8_t> raw;  // one block, as the worker reads and decodes it itself

    // Lets go of every buffer when they hold more than bytes together.
    void keepAtMost(uint64_t bytes);
};

// Reads every strip or tile of the current image with the plan's bands in flight, each
// decoded on its own by decoder as a task of pool (none: all on this thread), handing the rows
// of each strip or row of tiles to band in order until band says stop: a block's fault loses
// that block's rows from the fault on and nothing of the others. Returns why the image cannot
// be rendered at all (then band was never called, or only with rows wholly lost), or an empty
// text (losses then says what was lost). decodingSeconds, when given, is added the time spent
// in the decoders.
std::string readImageBands(QvImageReader& reader, const ImagePlan& plan, const BandDecoder& decoder,
                           WorkPool* pool, uint64_t fileSize, ImageLosses& losses,
                           const BandSink& band, BandBuffers& buffers,
                           double* decodingSeconds = nullptr);

#endif
