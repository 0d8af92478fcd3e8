#include "host/render/png_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <zlib.h>

namespace {

// PNG colour types by channel count: grey, grey and alpha, RGB, RGBA; and indexed.
constexpr uint8_t COLOUR_TYPES[] = {0, 0, 4, 2, 6};
constexpr uint8_t INDEXED = 3;
// Each byte less the one above, then zlib's run-length matching: measured on noisy scans and on
// fax pages, about three times as fast as the default level of deflate and smaller on both.
constexpr uint8_t FILTER_UP = 2;
constexpr size_t CHUNK = 1 << 16;
// Memory level 9: blocks of twice as many symbols as the default's, so half as many Huffman
// trees to build; measured faster on noisy scans, and smaller.
constexpr int WINDOW_BITS = 15;
constexpr int MEMORY_LEVEL = 9;
// zlib's deflate state for those, as zlib's documentation gives it.
constexpr uint64_t ZLIB_STATE =
    (uint64_t{1} << (WINDOW_BITS + 2)) + (uint64_t{1} << (MEMORY_LEVEL + 9)) + 6 * 1024;

void putBig32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace

struct PngScratch::Zlib {
    z_stream z{};
    bool started = false;
};

PngScratch::PngScratch() : zlib_(std::make_unique<Zlib>()), compressed_(CHUNK) {}

PngScratch::~PngScratch()
{
    if (zlib_->started) deflateEnd(&zlib_->z);
}

bool PngWriter::fits(uint32_t width, uint32_t height, const PictureFormat& format)
{
    return format.channels >= 1 && format.channels <= 4 && width != 0 && height != 0 &&
           width <= 0x7FFFFFFF && height <= 0x7FFFFFFF &&
           pictureRowBytes(width, format) + 1 <= 0xFFFFFFFFu;
}

uint64_t PngWriter::heldBytes(uint64_t rowBytes)
{
    return ZLIB_STATE + CHUNK + std::max<uint64_t>(CHUNK, rowBytes + 1) + rowBytes;
}

PngWriter::PngWriter(ByteSink& sink, uint32_t width, uint32_t height, const PictureFormat& format,
                     const std::vector<uint8_t>& palette, PngScratch* scratch)
    : sink_(sink), own_(scratch ? nullptr : std::make_unique<PngScratch>()),
      s_(scratch ? *scratch : *own_),
      rowBytes_(static_cast<size_t>(pictureRowBytes(width, format))), rowsLeft_(height)
{
    s_.above_.assign(rowBytes_, 0);
    s_.filtered_.resize(std::max<size_t>(CHUNK, rowBytes_ + 1));
    static constexpr uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ok_ = sink_.write(signature, sizeof signature);
    std::array<uint8_t, 13> header{};
    putBig32(header.data(), width);
    putBig32(header.data() + 4, height);
    header[8] = static_cast<uint8_t>(format.depth);
    header[9] = format.indexed ? INDEXED : COLOUR_TYPES[format.channels];
    // compression method 0, filter method 0, no interlace
    chunk("IHDR", header.data(), header.size());
    if (format.indexed) chunk("PLTE", palette.data(), palette.size());
    PngScratch::Zlib& zlib = *s_.zlib_;
    if (zlib.started) {
        zlib.started = deflateReset(&zlib.z) == Z_OK;
    } else {
        zlib.started = deflateInit2(&zlib.z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, WINDOW_BITS,
                                    MEMORY_LEVEL, Z_RLE) == Z_OK;
    }
    ok_ = ok_ && zlib.started;
}

PngWriter::~PngWriter() = default;

void PngWriter::chunk(const char type[4], const uint8_t* data, size_t size)
{
    uint8_t head[8];
    putBig32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    uint8_t tail[4];
    putBig32(tail, static_cast<uint32_t>(crc));
    ok_ = ok_ && sink_.write(head, 8) && (size == 0 || sink_.write(data, size)) &&
          sink_.write(tail, 4);
}

// Runs deflate over what it was given, each full output buffer an IDAT chunk.
bool PngWriter::deflateInto(int flush)
{
    z_stream& z = s_.zlib_->z;
    for (;;) {
        z.next_out = s_.compressed_.data();
        z.avail_out = static_cast<uInt>(s_.compressed_.size());
        const int status = deflate(&z, flush);
        const size_t made = s_.compressed_.size() - z.avail_out;
        if (made > 0) chunk("IDAT", s_.compressed_.data(), made);
        if (flush == Z_FINISH) {
            if (status == Z_STREAM_END) return ok_;
            if (status != Z_OK) return false;
            continue;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) return false;
        if (z.avail_out != 0) return ok_;  // the input is taken in
    }
}

// Rows go to zlib some 64 KiB at a time, each behind its filter byte: one deflate call per row
// cost a fax page's narrow rows more than their compression.
bool PngWriter::writeRows(const uint8_t* rows, uint32_t count)
{
    if (!ok_ || count > rowsLeft_) return ok_ = false;
    // Locals, not members: a byte store could alias a member, and stop vectorising.
    const size_t rowBytes = rowBytes_, filteredRow = rowBytes + 1;
    uint8_t* const filtered = s_.filtered_.data();
    const uint32_t perBatch =
        static_cast<uint32_t>(std::max<size_t>(1, s_.filtered_.size() / filteredRow));
    for (uint32_t first = 0; first < count && ok_; first += perBatch) {
        const uint32_t batch = std::min(perBatch, count - first);
        for (uint32_t r = 0; r < batch; ++r) {
            const uint8_t* row = rows + rowBytes * (first + r);
            const uint8_t* above = first + r == 0 ? s_.above_.data() : row - rowBytes;
            uint8_t* out = filtered + filteredRow * r;
            out[0] = FILTER_UP;
            for (size_t i = 0; i < rowBytes; ++i)
                out[i + 1] = static_cast<uint8_t>(row[i] - above[i]);
        }
        s_.zlib_->z.next_in = filtered;
        s_.zlib_->z.avail_in = static_cast<uInt>(filteredRow * batch);
        ok_ = deflateInto(Z_NO_FLUSH);
    }
    if (count > 0) std::memcpy(s_.above_.data(), rows + rowBytes * (count - 1), rowBytes);
    rowsLeft_ -= count;
    return ok_;
}

bool PngWriter::writeWhiteRows(uint32_t count)
{
    const std::vector<uint8_t> white(rowBytes_, 0xFF);
    for (uint32_t r = 0; r < count && ok_; ++r) writeRows(white.data(), 1);
    return ok_;
}

bool PngWriter::finish()
{
    if (!ok_ || rowsLeft_ != 0) return false;
    s_.zlib_->z.avail_in = 0;
    ok_ = deflateInto(Z_FINISH);
    chunk("IEND", nullptr, 0);
    return ok_;
}

bool writePicture(ByteSink& sink, const Picture& picture, PngScratch* scratch)
{
    if (!PngWriter::fits(picture.width, picture.height, picture.format())) return false;
    PngWriter writer(sink, picture.width, picture.height, picture.format(), picture.palette,
                     scratch);
    return writer.writeRows(picture.pixels.data(), picture.height) && writer.finish();
}
