#include "host/render/png_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <libdeflate.h>
#include <zlib.h>

namespace {

// PNG colour types by channel count: grey, grey and alpha, RGB, RGBA; and indexed.
constexpr uint8_t COLOUR_TYPES[] = {0, 0, 4, 2, 6};
constexpr uint8_t INDEXED = 3;
// The longest chunk written: a band compressed to more (a row of gigabytes) is cut in pieces.
constexpr size_t MOST_CHUNK_BYTES = size_t{1} << 30;
// zlib's modulus for Adler-32: joining two sums needs the second length only modulo it.
constexpr uint64_t ADLER_BASE = 65521;

void putBig32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Whole rows of rowBytes + 1 bytes in bandBytes, at least one.
uint32_t rowsPerBand(uint64_t rowBytes, uint32_t height, size_t bandBytes)
{
    return static_cast<uint32_t>(std::clamp<uint64_t>(bandBytes / (rowBytes + 1), 1, height));
}

}  // namespace

void PngScratch::keepAtMost(uint64_t bytes)
{
    uint64_t held = 0;
    for (const auto& band : spare_) held += band->heldBytes();
    if (held > bytes) spare_.clear();
}

bool PngWriter::fits(uint32_t width, uint32_t height, const PictureFormat& format)
{
    return format.channels >= 1 && format.channels <= 4 && width != 0 && height != 0 &&
           width <= 0x7FFFFFFF && height <= 0x7FFFFFFF &&
           pictureRowBytes(width, format) + 1 <= 0xFFFFFFFFu;
}

uint64_t PngWriter::heldBytes(uint64_t rowBytes, uint32_t height, size_t bandBytes,
                              uint32_t inFlight)
{
    const uint32_t rows = rowsPerBand(rowBytes, std::max<uint32_t>(height, 1), bandBytes);
    const uint64_t filtered = (rowBytes + 1) * rows;
    const uint64_t bands = (uint64_t{height} + rows - 1) / rows;
    // The bands in flight and the one being filled, and the row above each.
    const uint64_t held = std::min<uint64_t>(bands, uint64_t{std::max<uint32_t>(inFlight, 1)} + 1);
    return held * (filtered + rowBytes + pngBandWorkBytes(filtered)) + rowBytes;
}

PngWriter::PngWriter(ByteSink& sink, uint32_t width, uint32_t height, const PictureFormat& format,
                     const std::vector<uint8_t>& palette, const PngBanding& banding,
                     PngScratch* scratch)
    : sink_(sink), s_(scratch ? *scratch : own_), pool_(banding.pool),
      mostInFlight_(std::max<uint32_t>(banding.inFlight, 1)),
      rowBytes_(static_cast<size_t>(pictureRowBytes(width, format))),
      bandRows_(rowsPerBand(rowBytes_, height, banding.bandBytes)), rowsLeft_(height),
      above_(rowBytes_, 0)
{
    prepareChecksums();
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
}

PngWriter::~PngWriter()
{
    // The bands' tasks use the bands: none outlives the writer.
    for (InFlight& flight : inFlight_) {
        flight.task->wait();
        s_.spare_.push_back(std::move(flight.band));
    }
    if (filling_) s_.spare_.push_back(std::move(filling_));
}

void PngWriter::chunk(const char type[4], const uint8_t* data, size_t size)
{
    uint8_t head[8];
    putBig32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uint8_t tail[4];
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (size > 0) crc = libdeflate_crc32(crc, data, size);  // libdeflate takes no null buffer
    putBig32(tail, crc);
    ok_ = ok_ && sink_.write(head, 8) && (size == 0 || sink_.write(data, size)) &&
          sink_.write(tail, 4);
}

// Where the next row goes in the band being filled, which starts once the bands in flight leave
// room for it.
uint8_t* PngWriter::nextRow()
{
    if (!filling_) {
        while (inFlight_.size() >= mostInFlight_) writeOldest();
        if (s_.spare_.empty()) {
            filling_ = std::make_unique<PngBand>();
        } else {
            filling_ = std::move(s_.spare_.back());
            s_.spare_.pop_back();
        }
        PngBand& band = *filling_;
        band.rowBytes = rowBytes_;
        band.count = 0;
        band.rows.resize((rowBytes_ + 1) * std::min(bandRows_, rowsLeft_));
        band.above = above_;
        band.first = first_;
        band.last = rowsLeft_ <= bandRows_;
        first_ = false;
    }
    return filling_->rows.data() + (rowBytes_ + 1) * filling_->count + 1;
}

// Hands the band filled to be compressed, keeping its last row as the next band's row above.
void PngWriter::hand()
{
    PngBand* const band = filling_.get();
    std::memcpy(above_.data(), band->rows.data() + (rowBytes_ + 1) * (band->count - 1) + 1,
                rowBytes_);
    const auto compress = [band] { band->compress(); };
    // With no thread free, or for the last band, which the writer would only wait for, the band
    // is compressed at once, while its rows are in the cache.
    std::shared_ptr<WorkPool::Task> task;
    if (pool_ && !band->last && pool_->hasIdleThread()) {
        task = pool_->submit(compress);
    } else {
        task = std::make_shared<WorkPool::Task>(compress);
        task->runHere();
    }
    inFlight_.push_back({std::move(filling_), std::move(task)});
    // Bands compressed already go out at once, so that the file grows as the rows come.
    while (!inFlight_.empty() && inFlight_.front().task->done()) writeOldest();
}

// Writes the oldest band in flight, once compressed, as the next IDAT chunk.
void PngWriter::writeOldest()
{
    InFlight flight = std::move(inFlight_.front());
    inFlight_.pop_front();
    flight.task->wait();
    PngBand& band = *flight.band;
    ok_ = ok_ && band.ok;
    if (ok_) {
        adler_ = static_cast<uint32_t>(adler32_combine(
            adler_, band.adler, static_cast<z_off_t>(band.filteredBytes % ADLER_BASE)));
        if (band.last) {
            uint8_t trailer[4];
            putBig32(trailer, adler_);
            band.compressed.insert(band.compressed.end(), trailer, trailer + 4);
            band.crc = libdeflate_crc32(band.crc, trailer, 4);
        }
        if (band.compressed.size() <= MOST_CHUNK_BYTES) {
            uint8_t head[8], tail[4];
            putBig32(head, static_cast<uint32_t>(band.compressed.size()));
            std::memcpy(head + 4, "IDAT", 4);
            putBig32(tail, band.crc);
            ok_ = sink_.write(head, 8) &&
                  sink_.write(band.compressed.data(), band.compressed.size()) &&
                  sink_.write(tail, 4);
        } else {
            for (size_t at = 0; at < band.compressed.size() && ok_; at += MOST_CHUNK_BYTES)
                chunk("IDAT", band.compressed.data() + at,
                      std::min(MOST_CHUNK_BYTES, band.compressed.size() - at));
        }
    }
    s_.spare_.push_back(std::move(flight.band));
}

bool PngWriter::writeRows(const uint8_t* rows, uint32_t count)
{
    if (!ok_ || count > rowsLeft_) return ok_ = false;
    for (uint32_t r = 0; r < count; ++r) {
        std::memcpy(nextRow(), rows + rowBytes_ * r, rowBytes_);
        --rowsLeft_;
        if (++filling_->count == bandRows_ || rowsLeft_ == 0) hand();
    }
    return ok_;
}

bool PngWriter::writeWhiteRows(uint32_t count)
{
    if (!ok_ || count > rowsLeft_) return ok_ = false;
    for (uint32_t r = 0; r < count; ++r) {
        std::memset(nextRow(), 0xFF, rowBytes_);
        --rowsLeft_;
        if (++filling_->count == bandRows_ || rowsLeft_ == 0) hand();
    }
    return ok_;
}

bool PngWriter::finish()
{
    if (!ok_ || rowsLeft_ != 0) return false;
    while (!inFlight_.empty()) writeOldest();
    chunk("IEND", nullptr, 0);
    return ok_;
}

bool writePicture(ByteSink& sink, const Picture& picture, const PngBanding& banding,
                  PngScratch* scratch)
{
    if (!PngWriter::fits(picture.width, picture.height, picture.format())) return false;
    PngWriter writer(sink, picture.width, picture.height, picture.format(), picture.palette,
                     banding, scratch);
    return writer.writeRows(picture.pixels.data(), picture.height) && writer.finish();
}
