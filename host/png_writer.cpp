/*
 * Compresses rows of pixels into a PNG stream and hands it to a ByteSink chunk by chunk. The
 * constructor sends the signature, IHDR and any PLTE; writeRow then filters the rows, top to
 * bottom, into a single zlib stream, and finish, which needs exactly the promised number of rows,
 * closes it and adds IEND. A failure on the way clears ok_, which stays false and makes later
 * calls fail. writePicture and writePng drive these steps for a whole Picture.
 */
#include "png_writer.h"

#include <array>
#include <cstring>
#include <fstream>

#include <zlib.h>

#include "utf8_names.h"

namespace {

// PNG colour types by channel count: grey, grey and alpha, RGB, RGBA; and indexed.
constexpr uint8_t COLOUR_TYPES[] = {0, 0, 4, 2, 6};
constexpr uint8_t INDEXED = 3;
// Each byte less the one above, then zlib's run-length matching: measured on noisy scans and on
// fax pages, about three times as fast as the default level of deflate and smaller on both.
constexpr uint8_t FILTER_UP = 2;
constexpr size_t CHUNK = 1 << 16;
// zlib's deflate state at window bits 15 and memory level 8, as zlib's documentation gives it.
constexpr uint64_t ZLIB_STATE = (uint64_t{1} << 17) + (uint64_t{1} << 17) + 6 * 1024;

void putBig32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

class FileSink : public ByteSink {
public:
    explicit FileSink(const std::string& path) : out_(pathFromUtf8(path), std::ios::binary) {}
    bool good() const { return static_cast<bool>(out_); }
    bool write(const uint8_t* data, size_t size) override
    {
        out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return static_cast<bool>(out_);
    }

private:
    std::ofstream out_;
};

}  // namespace

std::unique_ptr<ByteSink> createFileSink(const std::string& path, std::string& error)
{
    auto sink = std::make_unique<FileSink>(path);
    if (sink->good()) return sink;
    error = "cannot create " + path;
    return nullptr;
}

// Zeroed, the stream makes zlib use its own allocation functions. The deflate state points back at
// this z_stream, so it must stay at one address; started tells the destructor whether there is a
// state to end.
struct PngWriter::Zlib {
    z_stream z{};
    bool started = false;
};

bool PngWriter::fits(uint32_t width, uint32_t height, const PictureFormat& format)
{
    // Must hold before a writer is built: the constructor indexes COLOUR_TYPES by channels, and a
    // filtered row, one byte longer than its pixels, goes to zlib as a 32-bit count.
    return format.channels >= 1 && format.channels <= 4 && width != 0 && height != 0 &&
           width <= 0x7FFFFFFF && height <= 0x7FFFFFFF &&
           pictureRowBytes(width, format) + 1 <= 0xFFFFFFFFu;
}

// For rows of 2400 bytes: 268288 for zlib, 65536 for the output buffer and 2 x 2401 for the two
// row buffers, 338626 in all.
uint64_t PngWriter::heldBytes(uint64_t rowBytes) { return ZLIB_STATE + CHUNK + 2 * (rowBytes + 1); }

PngWriter::PngWriter(ByteSink& sink, uint32_t width, uint32_t height, const PictureFormat& format,
                     const std::vector<uint8_t>& palette)
    : sink_(sink), zlib_(std::make_unique<Zlib>()),
      rowBytes_(static_cast<size_t>(pictureRowBytes(width, format))), rowsLeft_(height),
      above_(rowBytes_), filtered_(rowBytes_ + 1), compressed_(CHUNK)
{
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
    zlib_->started =
        deflateInit2(&zlib_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE) == Z_OK;
    ok_ = ok_ && zlib_->started;
    // The filter byte that leads each row is set once here; writeRow fills from index 1 on. above_
    // starts as zeros, which is what the Up filter takes for the row above the first.
    filtered_[0] = FILTER_UP;
}

PngWriter::~PngWriter()
{
    if (zlib_->started) deflateEnd(&zlib_->z);
}

void PngWriter::chunk(const char type[4], const uint8_t* data, size_t size)
{
    uint8_t head[8];
    putBig32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    // IEND passes a null pointer, for which zlib's crc32 returns its initial value and would drop
    // the sum over the type.
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    uint8_t tail[4];
    putBig32(tail, static_cast<uint32_t>(crc));
    ok_ = ok_ && sink_.write(head, 8) && (size == 0 || sink_.write(data, size)) &&
          sink_.write(tail, 4);
}

// Runs deflate over what it was given, each full output buffer an IDAT chunk.
bool PngWriter::deflateInto(int flush)
{
    z_stream& z = zlib_->z;
    for (;;) {
        z.next_out = compressed_.data();
        z.avail_out = static_cast<uInt>(compressed_.size());
        const int status = deflate(&z, flush);
        const size_t made = compressed_.size() - z.avail_out;
        if (made > 0) chunk("IDAT", compressed_.data(), made);
        // Z_OK while finishing means the output buffer filled up, so deflate is called again until
        // it reports the stream's end.
        if (flush == Z_FINISH) {
            if (status == Z_STREAM_END) return ok_;
            if (status != Z_OK) return false;
            continue;
        }
        // Output that exactly fills the buffer sends the loop round once more with nothing left to
        // do; deflate then answers Z_BUF_ERROR, which is no failure here.
        if (status != Z_OK && status != Z_BUF_ERROR) return false;
        if (z.avail_out != 0) return ok_;  // the input is taken in
    }
}

bool PngWriter::writeRow(const uint8_t* row)
{
    if (!ok_ || rowsLeft_ == 0) return ok_ = false;
    // Differences wrap modulo 256: 10 below 250 gives 16, and a decoder adds 250 + 16 = 266, which
    // is 10 again.
    for (size_t i = 0; i < rowBytes_; ++i)
        filtered_[i + 1] = static_cast<uint8_t>(row[i] - above_[i]);
    std::memcpy(above_.data(), row, rowBytes_);
    --rowsLeft_;
    zlib_->z.next_in = filtered_.data();
    zlib_->z.avail_in = static_cast<uInt>(filtered_.size());
    return ok_ = deflateInto(Z_NO_FLUSH);
}

bool PngWriter::writeRows(const uint8_t* rows, uint32_t count)
{
    for (uint32_t r = 0; r < count && ok_; ++r) writeRow(rows + rowBytes_ * r);
    return ok_;
}

bool PngWriter::writeWhiteRows(uint32_t count)
{
    const std::vector<uint8_t> white(rowBytes_, 0xFF);
    for (uint32_t r = 0; r < count && ok_; ++r) writeRow(white.data());
    return ok_;
}

bool PngWriter::finish()
{
    if (!ok_ || rowsLeft_ != 0) return false;
    zlib_->z.avail_in = 0;
    ok_ = deflateInto(Z_FINISH);
    chunk("IEND", nullptr, 0);
    return ok_;
}

bool writePicture(ByteSink& sink, const Picture& picture)
{
    if (!PngWriter::fits(picture.width, picture.height, picture.format())) return false;
    PngWriter writer(sink, picture.width, picture.height, picture.format(), picture.palette);
    return writer.writeRows(picture.pixels.data(), picture.height) && writer.finish();
}

bool writePng(const std::string& path, const Picture& picture, std::string& error)
{
    // writePicture asks this too, but here it comes before the sink is created, which would
    // truncate a file already at path.
    if (!PngWriter::fits(picture.width, picture.height, picture.format())) {
        error = "the picture cannot be a PNG";
        return false;
    }
    std::unique_ptr<ByteSink> sink = createFileSink(path, error);
    if (!sink) return false;
    if (!writePicture(*sink, picture)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
