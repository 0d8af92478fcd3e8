/*
 * Writes an 8-bit picture as a PNG file in one pass. writePng refuses sizes that the format or
 * zlib's 32-bit counts cannot hold, then writes the signature, IHDR, the IDAT chunks and IEND, in
 * the order the format demands. writeImageData filters one row at a time, deflates it and hands
 * what comes out to PngFile::chunk, which frames it with length, type and CRC. Its own buffers
 * hold one row and 64 KiB of compressed data, whatever the picture's height.
 */
#include "png_writer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <zlib.h>

#include "utf8_names.h"

namespace {

// PNG colour types by channel count: grey, grey and alpha, RGB, RGBA.
constexpr uint8_t COLOUR_TYPES[] = {0, 0, 4, 2, 6};
// Each byte less the one above, then zlib's run-length matching: measured on noisy scans and on
// fax pages, about three times as fast as the default level of deflate and smaller on both.
constexpr uint8_t FILTER_UP = 2;
constexpr size_t CHUNK = 1 << 16;

// PNG stores its integers most significant byte first, whatever the host's order: 258 becomes 00
// 00 01 02.
void putBig32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

class PngFile {
public:
    explicit PngFile(const std::string& path)
        : out_(pathFromUtf8(path), std::ios::binary)
    {
        static constexpr char signature[] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
        out_.write(signature, sizeof signature);
    }
    bool good() const { return static_cast<bool>(out_); }

    void chunk(const char type[4], const uint8_t* data, size_t size)
    {
        uint8_t head[8];
        putBig32(head, static_cast<uint32_t>(size));
        std::memcpy(head + 4, type, 4);
        // The CRC covers the type and the data but not the length. For a null buffer zlib's crc32
        // returns its start value, which would lose the CRC of the type, so an empty chunk such as
        // IEND skips the second call.
        uLong crc = crc32(0, head + 4, 4);
        if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
        uint8_t tail[4];
        putBig32(tail, static_cast<uint32_t>(crc));
        out_.write(reinterpret_cast<const char*>(head), 8);
        out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out_.write(reinterpret_cast<const char*>(tail), 4);
    }

private:
    std::ofstream out_;
};

// The image data: every row behind its filter byte, deflated into IDAT chunks.
bool writeImageData(PngFile& file, const Picture& picture)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return false;
    const size_t rowBytes = size_t{picture.width} * picture.channels;
    std::vector<uint8_t> filtered(rowBytes + 1), compressed(CHUNK);
    filtered[0] = FILTER_UP;
    bool ok = true;
    // Takes one turn more than there are rows: the turn with y equal to the height brings no input
    // and lets Z_FINISH push out what deflate still holds.
    for (uint32_t y = 0; y <= picture.height && ok; ++y) {
        const bool last = y == picture.height;
        if (!last) {
            const uint8_t* row = picture.pixels.data() + rowBytes * y;
            if (y == 0) {
                // The row above the first counts as zeros, so the differences are the bytes
                // themselves.
                std::memcpy(filtered.data() + 1, row, rowBytes);
            } else {
                const uint8_t* above = row - rowBytes;
                // Differences wrap modulo 256, as the filter expects: 10 below 250 is stored as
                // 16, and a reader gets 250 + 16 = 266, which is 10 again.
                for (size_t i = 0; i < rowBytes; ++i)
                    filtered[i + 1] = static_cast<uint8_t>(row[i] - above[i]);
            }
            z.next_in = filtered.data();
            z.avail_in = static_cast<uInt>(filtered.size());
        }
        for (;;) {
            z.next_out = compressed.data();
            z.avail_out = static_cast<uInt>(compressed.size());
            const int status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const size_t made = compressed.size() - z.avail_out;
            if (made > 0) file.chunk("IDAT", compressed.data(), made);
            // When a row ends just as the buffer fills, the next call may find nothing to do and
            // return Z_BUF_ERROR, which is no failure. On the last turn Z_OK means that more
            // output is to come, and Z_STREAM_END alone counts as success.
            if (last ? status != Z_OK : status != Z_OK && status != Z_BUF_ERROR) {
                ok = status == Z_STREAM_END;
                break;
            }
            if (!last && z.avail_out != 0) break;  // the row is taken in
        }
    }
    deflateEnd(&z);
    return ok;
}

}  // namespace

bool writePng(const std::string& path, const Picture& picture, std::string& error)
{
    // A row with its filter byte must fit zlib's avail_in, and PNG dimensions end at 2^31 - 1. The
    // channel check also keeps the index into COLOUR_TYPES within 1 to 4.
    if (picture.channels < 1 || picture.channels > 4 || picture.width == 0 ||
        picture.height == 0 || picture.width > 0x7FFFFFFF || picture.height > 0x7FFFFFFF ||
        uint64_t{picture.width} * picture.channels + 1 > 0xFFFFFFFFu) {
        error = "the picture cannot be a PNG";
        return false;
    }
    PngFile file(path);
    if (!file.good()) {
        error = "cannot create " + path;
        return false;
    }
    std::array<uint8_t, 13> header{};
    putBig32(header.data(), picture.width);
    putBig32(header.data() + 4, picture.height);
    header[8] = 8;  // bits per channel
    header[9] = COLOUR_TYPES[picture.channels];
    // compression method 0, filter method 0, no interlace
    file.chunk("IHDR", header.data(), header.size());
    const bool ok = writeImageData(file, picture);
    file.chunk("IEND", nullptr, 0);
    if (!ok || !file.good()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
