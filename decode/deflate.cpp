// Deflate (Compression 8, and 32946 of older writers): one zlib stream (RFC 1950) per block.
// libdeflate decodes a whole block at once, two to five times as fast as zlib; where it
// cannot, zlib inflates the block straight into the caller's rows and says how far the good
// data reached.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "decode/block_size.h"
#include "decode/deflate_paths.h"

namespace qvdecode {

// RFC 1950: compression method 8 with a window of at most 32 KB, a header that is a multiple
// of 31, and no preset dictionary (TIFF has no way to supply one).
bool looksLikeZlib(InputBytes in)
{
    if (in.size < 2) return false;
    const uint32_t cmf = in.data[0], flags = in.data[1];
    const bool deflate = (cmf & 0x0F) == 8 && (cmf >> 4) <= 7;
    const bool checked = ((cmf << 8) | flags) % 31 == 0;
    const bool dictionary = (flags & 0x20) != 0;
    return deflate && checked && !dictionary;
}

namespace {

// zlib's message when a stream's Adler-32 does not match the data (its only error at that point).
constexpr const char* ZLIB_CHECKSUM_MESSAGE = "incorrect data check";

// Once the rows are full: whether the stream's checksum, present after the rest of its data,
// does not match. The rest is inflated into scratch, for at most as many bytes again as the rows
// (or 1 MiB), so that a short output over a long stream costs no more than a full one would;
// beyond that, or where the stream ends or breaks before its checksum, nothing is flagged.
bool checksumMismatchAfterRows(z_stream& z, int status, size_t inLeft, size_t bytes)
{
    constexpr size_t STEP = UINT_MAX;
    uint8_t scratch[4096];
    size_t budget = std::max<size_t>(bytes, size_t{1} << 20);
    while (status == Z_OK && budget != 0) {
        if (z.avail_in == 0 && inLeft != 0) {
            z.avail_in = static_cast<uInt>(inLeft < STEP ? inLeft : STEP);
            inLeft -= z.avail_in;
        }
        z.next_out = scratch;
        z.avail_out = static_cast<uInt>(std::min(sizeof scratch, budget));
        const uInt room = z.avail_out;
        status = inflate(&z, Z_SYNC_FLUSH);
        budget -= room - z.avail_out;
    }
    return status == Z_DATA_ERROR && z.msg != nullptr &&
           std::strcmp(z.msg, ZLIB_CHECKSUM_MESSAGE) == 0;
}

DecodeResult inflateRows(InputBytes in, OutputRows out, size_t bytes)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return decodeUnsupported("no memory for zlib's inflate state");
    // zlib counts in unsigned int: larger buffers are handed over a part at a time.
    constexpr size_t STEP = UINT_MAX;
    size_t inLeft = in.size, outLeft = bytes;
    z.next_in = const_cast<Bytef*>(in.data);
    z.next_out = out.data;
    int status = Z_OK;
    while (status == Z_OK && outLeft + z.avail_out != 0) {
        if (z.avail_in == 0 && inLeft != 0) {
            z.avail_in = static_cast<uInt>(inLeft < STEP ? inLeft : STEP);
            inLeft -= z.avail_in;
        }
        if (z.avail_out == 0) {
            z.avail_out = static_cast<uInt>(outLeft < STEP ? outLeft : STEP);
            outLeft -= z.avail_out;
        }
        status = inflate(&z, Z_SYNC_FLUSH);
    }
    const size_t written = bytes - outLeft - z.avail_out;
    if (written == bytes) {
        // The rows are full: what follows them is wanted for its checksum alone.
        DecodeResult complete = decodeComplete(out.rows);
        complete.checksumMismatch = checksumMismatchAfterRows(z, status, inLeft, bytes);
        inflateEnd(&z);
        return complete;
    }
    const char* message = z.msg;  // zlib's messages are static texts
    inflateEnd(&z);
    switch (status) {
    case Z_STREAM_END:  // the stream ends before the rows do
    case Z_BUF_ERROR:   // no more input
        return decodeTruncated(rowsIn(out, written));
    case Z_MEM_ERROR: return decodeUnsupported("no memory for zlib's inflate state");
    default: return decodeCorrupt(rowsIn(out, written), message ? message : "bad Deflate data");
    }
}

// libdeflate picks its decoding and checksum routines for the processor on first use and keeps
// the choice in plain pointers, which threads decoding their first blocks together would write
// at once. The first decompressor made picks them, before any block: a local static is made
// once, and every thread that passes it after sees what it did.
void pickRoutinesOnce(libdeflate_decompressor* d)
{
    static const bool picked = [d] {
        static constexpr uint8_t EMPTY_STREAM[] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
        uint8_t none = 0;
        size_t written = 0;
        libdeflate_zlib_decompress(d, EMPTY_STREAM, sizeof EMPTY_STREAM, &none, 0, &written);
        return true;
    }();
    (void)picked;
}

// Decompressors (some kilobytes of tables each) kept between blocks, a block taking one and
// giving it back: made for every block, they would cost a small block more than decoding it.
// Not kept per thread: an object a thread keeps until it ends may be destroyed after the
// storage it lives in, where threads are Windows threads.
class DecompressorShelf {
public:
    ~DecompressorShelf()
    {
        for (libdeflate_decompressor* d : kept_) libdeflate_free_decompressor(d);
    }

    // One for a block; null while none can be allocated.
    libdeflate_decompressor* take()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!kept_.empty()) {
                libdeflate_decompressor* d = kept_.back();
                kept_.pop_back();
                return d;
            }
        }
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        if (d) pickRoutinesOnce(d);
        return d;
    }

    void give(libdeflate_decompressor* d)
    {
        try {
            const std::lock_guard<std::mutex> lock(mutex_);
            kept_.push_back(d);
            return;
        } catch (const std::bad_alloc&) {
            // no room to keep it
        }
        libdeflate_free_decompressor(d);
    }

private:
    std::mutex mutex_;
    std::vector<libdeflate_decompressor*> kept_;  // as many as blocks were decoded at once
};

DecompressorShelf& shelf()
{
    static DecompressorShelf kept;
    return kept;
}

// A decompressor for one block, given back when the block is done.
class Decompressor {
public:
    Decompressor() : d_(shelf().take()) {}
    ~Decompressor()
    {
        if (d_) shelf().give(d_);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    libdeflate_decompressor* get() const { return d_; }

private:
    libdeflate_decompressor* d_;
};

// libdeflate succeeds only on a whole, checked stream that fits the output; what it writes
// otherwise is not said, so any failure leaves the block to zlib.
bool inflateWhole(InputBytes in, OutputRows out, size_t bytes, DecodeResult& result)
{
    const Decompressor decompressor;
    libdeflate_decompressor* const d = decompressor.get();
    if (!d) return false;
    size_t written = 0;
    if (libdeflate_zlib_decompress(d, in.data, in.size, out.data, bytes, &written) !=
        LIBDEFLATE_SUCCESS)
        return false;
    result = endedAfter(out, written, bytes);  // a checked stream shorter than the rows ends early
    return true;
}

}  // namespace

DecodeResult decodeDeflateOn(DeflatePath path, InputBytes in, OutputRows out)
{
    size_t bytes = 0;
    if (const char* refused = outputRefusal(out, bytes)) return decodeUnsupported(refused);
    if (bytes == 0) return decodeComplete(out.rows);
    if (in.size < 2) return decodeTruncated(0);
    if (!looksLikeZlib(in)) return decodeCorrupt(0, "not a zlib stream");
    DecodeResult whole;
    if (path == DeflatePath::libdeflate && inflateWhole(in, out, bytes, whole)) return whole;
    return inflateRows(in, out, bytes);
}

DecodeResult decodeDeflate(InputBytes in, OutputRows out)
{
    return decodeDeflateOn(DeflatePath::libdeflate, in, out);
}

}  // namespace qvdecode
