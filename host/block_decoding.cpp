/*
 * Turns one strip or tile of stored bytes into rows, and puts its coding, or the lack of a
 * decoder, into words. The format's compressed flag picks the path: plain data is copied here, the
 * rest goes on to decodeBlock. No state is kept between calls.
 */
#include "block_decoding.h"

#include <algorithm>
#include <cstring>

using namespace qvdecode;

namespace {

uint8_t reversed(uint8_t b)
{
    // Swaps nibbles, then pairs, then neighbouring bits: 0x16 becomes 0x61, 0x94 and at last 0x68.
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

DecodeResult copyRows(InputBytes in, OutputRows out, bool reverseBits)
{
    // A trailing partial row is dropped: 10 bytes in rows of 4 give 2 rows, truncated if 3 were
    // wanted. Zero-byte rows would divide by zero, so they count as all present.
    const size_t whole = out.rowBytes == 0 ? out.rows : in.size / out.rowBytes;
    const uint32_t rows = static_cast<uint32_t>(std::min<size_t>(whole, out.rows));
    const size_t bytes = size_t{rows} * out.rowBytes;
    if (bytes > 0) std::memcpy(out.data, in.data, bytes);
    if (reverseBits)
        for (size_t i = 0; i < bytes; ++i) out.data[i] = reversed(out.data[i]);
    return rows == out.rows ? decodeComplete(rows) : decodeTruncated(rows);
}

}  // namespace

DecodeResult decodeStoredBlock(const BlockFormat& format, InputBytes in, OutputRows out,
                               bool reverseBits)
{
    if (!format.compressed) return copyRows(in, out, reverseBits);
    return decodeBlock(format, in, out);
}

Coding blockCoding(const BlockFormat& format, InputBytes in)
{
    return format.compressed ? codingOf(format, in) : Coding::none;
}

const char* codingWords(Coding coding)
{
    switch (coding) {
    case Coding::none: return "stored";
    case Coding::packBits: return "PackBits";
    case Coding::lzw: return "LZW";
    case Coding::deflate: return "Deflate";
    case Coding::modifiedHuffman:
    case Coding::t4:
    case Coding::t6: return "fax";
    case Coding::unknown: break;
    }
    return "compressed";
}

std::string undecodedCoding(const BlockFormat& format, InputBytes in, const char* decoderReason)
{
    // Must come first, since both later messages append compressionText to a std::string, which
    // must not be given null.
    if (format.compressionText == nullptr)
        return "the module does not name this coding, and it is not Deflate";
    if (codingOf(format, in) == Coding::unknown)
        return std::string("the module names its coding ") + format.compressionText +
               ", which no decoder here takes";
    return std::string("its coding (") + format.compressionText + ") is not decoded here: " +
           (decoderReason != nullptr ? decoderReason : "no reason given");
}
