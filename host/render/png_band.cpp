#include "host/render/png_band.h"

#include <cstring>
#include <new>

#include <libdeflate.h>
#include <zlib.h>

namespace {

// Each byte less the one above, then zlib's run-length matching: measured on noisy scans and on
// fax pages, about three times as fast as the default level of deflate and smaller on both.
constexpr uint8_t FILTER_UP = 2;
// Memory level 9: blocks of twice as many symbols as the default's, so half as many Huffman
// trees to build; measured faster on noisy scans, and smaller. Raw deflate: the writer makes the
// zlib wrapper of the whole.
constexpr int WINDOW_BITS = 15;
constexpr int MEMORY_LEVEL = 9;
// zlib's deflate state for those, as zlib's documentation gives it.
constexpr uint64_t ZLIB_STATE =
    (uint64_t{1} << (WINDOW_BITS + 2)) + (uint64_t{1} << (MEMORY_LEVEL + 9)) + 6 * 1024;
// The zlib header zlib writes for a 32 KiB window and these settings.
constexpr uint8_t ZLIB_HEADER[] = {0x78, 0x01};
// What a flush may add beyond deflate's bound for finishing: an empty stored block and the bits
// before it.
constexpr size_t FLUSH_BYTES = 16;

}  // namespace

class PngBand::Deflater {
public:
    Deflater()
    {
        started_ = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -WINDOW_BITS, MEMORY_LEVEL,
                                Z_RLE) == Z_OK;
    }
    ~Deflater()
    {
        if (started_) deflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    z_stream* reset() { return started_ && deflateReset(&z_) == Z_OK ? &z_ : nullptr; }

private:
    z_stream z_{};
    bool started_ = false;
};

namespace {

// Up filter in place, from the last row up, so that each row still has the one above as it was.
void filterUp(uint8_t* rows, const uint8_t* above, size_t rowBytes, uint32_t count)
{
    const size_t stride = rowBytes + 1;
    for (uint32_t r = count; r-- > 0;) {
        uint8_t* const out = rows + stride * r;
        const uint8_t* const up = r == 0 ? above : out - stride + 1;
        out[0] = FILTER_UP;
        uint8_t* const samples = out + 1;
        for (size_t i = 0; i < rowBytes; ++i) samples[i] = static_cast<uint8_t>(samples[i] - up[i]);
    }
}

// Deflates bytes as one piece of a stream, after prefix bytes already in out.
bool deflatePiece(z_stream& z, const uint8_t* bytes, size_t size, bool last,
                  std::vector<uint8_t>& out, size_t prefix)
{
    out.resize(prefix + deflateBound(&z, static_cast<uLong>(size)) + FLUSH_BYTES);
    z.next_in = const_cast<uint8_t*>(bytes);
    z.avail_in = static_cast<uInt>(size);
    const int flush = last ? Z_FINISH : Z_FULL_FLUSH;
    size_t made = prefix;
    for (;;) {
        z.next_out = out.data() + made;
        z.avail_out = static_cast<uInt>(out.size() - made);
        const int status = deflate(&z, flush);
        made = out.size() - z.avail_out;
        if (status == Z_STREAM_END || (!last && status == Z_OK && z.avail_out != 0)) break;
        if (status != Z_OK && status != Z_BUF_ERROR) return false;
        out.resize(out.size() * 2);  // past the bound: not expected, but not wrong
    }
    out.resize(made);
    return true;
}

}  // namespace

void prepareChecksums()
{
    // A local static is made once, and every thread that passes it after sees what it did.
    static const bool picked = [] {
        const uint8_t byte = 0;
        libdeflate_crc32(0, &byte, 1);
        libdeflate_adler32(1, &byte, 1);
        return true;
    }();
    (void)picked;
}

void PngBand::compress()
{
    prepareChecksums();
    ok = false;
    try {
        if (!deflater_) deflater_ = std::make_unique<Deflater>();
        z_stream* const z = deflater_->reset();
        if (!z) return;
        filteredBytes = (rowBytes + 1) * count;
        filterUp(rows.data(), above.data(), rowBytes, count);
        const size_t prefix = first ? sizeof ZLIB_HEADER : 0;
        if (!deflatePiece(*z, rows.data(), filteredBytes, last, compressed, prefix)) return;
        if (first) std::memcpy(compressed.data(), ZLIB_HEADER, sizeof ZLIB_HEADER);
        adler = libdeflate_adler32(1, rows.data(), filteredBytes);
        crc =
            libdeflate_crc32(libdeflate_crc32(0, "IDAT", 4), compressed.data(), compressed.size());
        ok = true;
    } catch (const std::bad_alloc&) {
        // ok stays false: the writer fails the picture
    }
}

PngBand::PngBand() = default;
PngBand::~PngBand() = default;

uint64_t PngBand::heldBytes() const
{
    return rows.capacity() + above.capacity() + compressed.capacity() +
           (deflater_ ? ZLIB_STATE : 0);
}

uint64_t pngBandWorkBytes(uint64_t filteredBytes)
{
    // At least deflateBound's conservative bound, which it gives for memory level 9.
    const uint64_t bound = filteredBytes + (filteredBytes >> 3) + (filteredBytes >> 6) + 64;
    return bound + sizeof ZLIB_HEADER + FLUSH_BYTES + ZLIB_STATE;
}
