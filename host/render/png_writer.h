// PNG files of every depth PNG has, written as they are compressed: rows go through zlib as they
// come, a band at a time or a whole picture, with no copy of the picture in memory.
#ifndef HOST_RENDER_PNG_WRITER_H
#define HOST_RENDER_PNG_WRITER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/render/pixel_conversion.h"
#include "host/support/byte_sink.h"

// What a PNG writer holds besides its rows: zlib's state and the writer's buffers. A caller
// writing many PNGs keeps one for them all: made anew for each, they cost a small page as much
// time as its compression.
class PngScratch {
public:
    PngScratch();
    ~PngScratch();
    PngScratch(const PngScratch&) = delete;
    PngScratch& operator=(const PngScratch&) = delete;

private:
    friend class PngWriter;
    struct Zlib;
    std::unique_ptr<Zlib> zlib_;
    std::vector<uint8_t> above_;       // the last row written
    std::vector<uint8_t> filtered_;    // rows behind their filter bytes, for zlib
    std::vector<uint8_t> compressed_;  // zlib's output, for the next IDAT chunk
};

// One PNG being written: the header first, then its rows top to bottom, then finish.
class PngWriter {
public:
    // Whether a picture of this size and format can be a PNG.
    static bool fits(uint32_t width, uint32_t height, const PictureFormat& format);
    // Bytes the writer holds while writing rows of rowBytes bytes: zlib's state and its own.
    static uint64_t heldBytes(uint64_t rowBytes);

    // Writes the signature, the header and, for an indexed format, the palette (RGB entries).
    // fits(width, height, format) must hold. scratch, when given, is used by no other writer
    // while this one lives.
    PngWriter(ByteSink& sink, uint32_t width, uint32_t height, const PictureFormat& format,
              const std::vector<uint8_t>& palette, PngScratch* scratch = nullptr);
    ~PngWriter();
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
    bool deflateInto(int flush);
    void chunk(const char type[4], const uint8_t* data, size_t size);

    ByteSink& sink_;
    std::unique_ptr<PngScratch> own_;  // when the caller gives none
    PngScratch& s_;
    size_t rowBytes_;
    uint32_t rowsLeft_;
    bool ok_ = true;
};

// Writes a whole picture into sink, not closing it; false when it cannot be a PNG or a write
// fails.
bool writePicture(ByteSink& sink, const Picture& picture, PngScratch* scratch = nullptr);

#endif
