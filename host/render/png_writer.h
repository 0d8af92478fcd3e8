// PNG files of every depth PNG has, written as their rows come, a band at a time or a whole
// picture, with no copy of the picture in memory.
//
// The rows behind their filter bytes are cut into bands of a fixed size, each compressed on its
// own (png_band.h) as a task on the run's pool and written as one IDAT chunk in band order: the
// bands of one picture are compressed on as many threads as are free, and since the cut does not
// depend on the threads, neither do the bytes.
#ifndef HOST_RENDER_PNG_WRITER_H
#define HOST_RENDER_PNG_WRITER_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/render/pixel_conversion.h"
#include "host/render/png_band.h"
#include "host/render/work_pool.h"
#include "host/support/byte_sink.h"

// Bytes of filtered rows in one band unless asked otherwise: big enough that the band's own
// deflate stream compresses as well as one stream of the whole picture, small enough that a big
// picture has many.
constexpr size_t PNG_BAND_BYTES = size_t{1} << 20;
// Bands being compressed or waiting to be written at once, at most: enough to keep every core
// of a big machine compressing one picture.
constexpr uint32_t PNG_BANDS_IN_FLIGHT = 24;

// How a PNG's bands are compressed: where, how big each is, and how many at once (what a writer
// holds is bounded before its first row).
struct PngBanding {
    WorkPool* pool = nullptr;  // none: every band where it is written
    size_t bandBytes = PNG_BAND_BYTES;
    uint32_t inFlight = PNG_BANDS_IN_FLIGHT;
};

// The bands a writer fills, kept for the next picture: made anew for each, they cost a small
// page as much time as its compression.
class PngScratch {
public:
    // Lets go of the bands when they hold more than bytes together.
    void keepAtMost(uint64_t bytes);

private:
    friend class PngWriter;
    std::vector<std::unique_ptr<PngBand>> spare_;
};

// One PNG being written: the header first, then its rows top to bottom, then finish.
class PngWriter {
public:
    // Whether a picture of this size and format can be a PNG.
    static bool fits(uint32_t width, uint32_t height, const PictureFormat& format);
    // Bytes the writer holds while writing height rows of rowBytes bytes in bands of bandBytes,
    // inFlight at once: its bands, their compressed bytes and their compressors' state.
    static uint64_t heldBytes(uint64_t rowBytes, uint32_t height, size_t bandBytes,
                              uint32_t inFlight);

    // Writes the signature, the header and, for an indexed format, the palette (RGB entries).
    // fits(width, height, format) must hold. scratch, when given, is used by no other writer
    // while this one lives.
    PngWriter(ByteSink& sink, uint32_t width, uint32_t height, const PictureFormat& format,
              const std::vector<uint8_t>& palette, const PngBanding& banding = {},
              PngScratch* scratch = nullptr);
    ~PngWriter();  // waits for the bands in flight
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // count rows of pictureRowBytes(width, format) bytes each, back to back.
    bool writeRows(const uint8_t* rows, uint32_t count);
    // count rows of white (every bit set).
    bool writeWhiteRows(uint32_t count);
    // Ends the image data once every row is written, and the PNG; the caller then closes the
    // sink. False when anything failed on the way.
    bool finish();

private:
    struct InFlight {
        std::unique_ptr<PngBand> band;
        std::shared_ptr<WorkPool::Task> task;
    };
    uint8_t* nextRow();
    void hand();
    void writeOldest();
    void chunk(const char type[4], const uint8_t* data, size_t size);

    ByteSink& sink_;
    PngScratch own_;  // when the caller gives none
    PngScratch& s_;
    WorkPool* pool_;
    uint32_t mostInFlight_;
    size_t rowBytes_;
    uint32_t bandRows_;
    uint32_t rowsLeft_;           // not yet written
    std::vector<uint8_t> above_;  // the row above the band being filled
    std::unique_ptr<PngBand> filling_;
    std::deque<InFlight> inFlight_;  // in band order
    uint32_t adler_ = 1;             // of the bands written so far, joined
    bool first_ = true;              // no band handed yet
    bool ok_ = true;
};

// Writes a whole picture into sink, not closing it; false when it cannot be a PNG or a write
// fails.
bool writePicture(ByteSink& sink, const Picture& picture, const PngBanding& banding = {},
                  PngScratch* scratch = nullptr);

#endif
