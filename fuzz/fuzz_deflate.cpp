// Fuzz target: the Deflate decoder over any bytes, on both its paths (libdeflate, which leaves
// what it cannot decode to zlib, and zlib's inflate alone): each keeps the decoders' promises,
// and both give the same result and the same complete rows (but for the streams below).
// With options bit 0 a valid zlib header goes in front, so that most runs reach the decoders.
// With options bit 1 the checksum after the stream's end (as zlib finds it) is made right, so
// that libdeflate, which takes only checked streams, decodes the changed streams itself.
#include <zlib.h>

#include <climits>
#include <cstring>
#include <vector>

#include "decode/deflate_paths.h"
#include "decoder_fuzz.h"

namespace {

using qvdecode::DeflatePath;

// Where zlib finds the stream's end within the output's size, the Adler-32 of what it decoded
// written over the four bytes after it (when the input has them).
void makeChecksumRight(std::vector<uint8_t>& stream, size_t outputBytes)
{
    std::vector<uint8_t> out(outputBytes);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return;
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int status = Z_OK;
    while (status == Z_OK) status = inflate(&z, Z_NO_FLUSH);
    const size_t end = stream.size() - z.avail_in;
    const size_t written = out.size() - z.avail_out;
    const char* message = z.msg;
    inflateEnd(&z);
    // At the stream's end, and at a wrong checksum, zlib has just read the checksum's 4 bytes.
    const bool wrongSum = status == Z_DATA_ERROR && message != nullptr &&
                          std::strcmp(message, "incorrect data check") == 0;
    if ((status != Z_STREAM_END && !wrongSum) || end < 4) return;
    const size_t at = end - 4;
    const uLong sum = adler32(adler32(0, nullptr, 0), out.data(), static_cast<uInt>(written));
    for (int i = 0; i < 4; ++i) stream[at + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
}

qvdecode::DecodeResult onLibdeflate(qvdecode::InputBytes in, qvdecode::OutputRows out)
{
    return qvdecode::decodeDeflateOn(DeflatePath::libdeflate, in, out);
}

qvdecode::DecodeResult onZlib(qvdecode::InputBytes in, qvdecode::OutputRows out)
{
    return qvdecode::decodeDeflateOn(DeflatePath::zlib, in, out);
}

bool sameResult(const qvdecode::DecodeResult& a, const qvdecode::DecodeResult& b)
{
    const bool sameReason = (a.reason == nullptr) == (b.reason == nullptr) &&
                            (a.reason == nullptr || std::strcmp(a.reason, b.reason) == 0);
    return a.status == b.status && a.rowsComplete == b.rowsComplete && a.badRows == b.badRows &&
           a.checksumMismatch == b.checksumMismatch && sameReason;
}

// Both paths into outputs of `rows` rows: the libdeflate path gives zlib's result, or (for a
// stream libdeflate reads that zlib finds corrupt) goes on past zlib's fault; the rows both
// call complete are the same. Gives the libdeflate path's result and rows.
qvdecode::DecodeResult comparePaths(const fuzzdecode::Block& b, uint32_t rows,
                                    fuzzdecode::Output& fast)
{
    using qvdecode::DecodeStatus;
    fuzzdecode::Output slow(b.rowBytes, rows);
    const qvdecode::DecodeResult r = onLibdeflate(b.in, fast.rows);
    const qvdecode::DecodeResult z = onZlib(b.in, slow.rows);
    fuzzdecode::checkResult(r, rows);
    if ((r.checksumMismatch || z.checksumMismatch) &&
        (r.status != DecodeStatus::complete || z.status != DecodeStatus::complete))
        fuzzdecode::fail("a checksum mismatch on a block whose rows did not all come out");
    if (!sameResult(r, z)) {
        // libdeflate, more lenient than zlib, read the stream to its checked end
        const bool libdeflateRead =
            r.status == DecodeStatus::complete || r.status == DecodeStatus::truncated;
        if (z.status != DecodeStatus::corrupt || !libdeflateRead || r.rowsComplete < z.rowsComplete)
            fuzzdecode::fail("the two paths end differently");
    }
    const uint32_t both = r.rowsComplete < z.rowsComplete ? r.rowsComplete : z.rowsComplete;
    if (std::memcmp(fast.bytes.get(), slow.bytes.get(), both * b.rowBytes) != 0)
        fuzzdecode::fail("the two paths decode the same rows differently");
    return r;
}

}  // namespace

// libdeflate reads a few streams that zlib refuses as corrupt (length symbols 286 and 287 as
// length 258, say) and accepts them when their checksum matches what it read: such a stream
// decodes whole where the output has room for all of it, and as zlib decodes it where not.
// Anything else the two paths do differently is a fault.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdecode::Block b;
    if (!fuzzdecode::parse(data, size, b)) return 0;
    std::vector<uint8_t> stream;
    if (b.options & 1) stream = {0x78, 0x9C};
    stream.insert(stream.end(), b.in.data, b.in.data + b.in.size);
    if (b.options & 2) makeChecksumRight(stream, b.rowBytes * b.rows);
    b.in = {stream.data(), stream.size()};
    if ((b.options & 1) && !qvdecode::looksLikeZlib(b.in))
        fuzzdecode::fail("a zlib header not recognised");

    // zlib may find a fault at a different byte with less room to write into: rows only.
    fuzzdecode::decodeTwice(b, onZlib, false);
    // The libdeflate path against zlib's, into the whole output and into a shorter one, and
    // the rows it calls complete in both the same.
    const uint32_t fewer = b.rows / 2 + 1;
    fuzzdecode::Output full(b.rowBytes, b.rows), part(b.rowBytes, fewer);
    const qvdecode::DecodeResult r = comparePaths(b, b.rows, full);
    const qvdecode::DecodeResult s = comparePaths(b, fewer, part);
    const uint32_t both = r.rowsComplete < s.rowsComplete ? r.rowsComplete : s.rowsComplete;
    if (std::memcmp(full.bytes.get(), part.bytes.get(), both * b.rowBytes) != 0)
        fuzzdecode::fail("the same rows decode differently into a shorter output");
    return 0;
}
