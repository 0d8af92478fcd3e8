// PackBits (Compression 32773; TIFF 6.0 section 9): a header byte n, then either n + 1
// literal bytes (n in 0..127) or one byte repeated 1 - n times (n in -127..-1).
#include <cstring>

#include "decode/block_size.h"
#include "decode/decoders.h"

namespace qvdecode {

namespace {
// The header byte that stands for no run at all; TIFF 6.0 says to skip it.
constexpr uint8_t NO_OP = 128;
}  // namespace

// The output is one run of bytes: a run may cross the end of a row, as some writers let it,
// and a run that passes the output's end is cut there.
DecodeResult decodePackBits(InputBytes in, OutputRows out)
{
    size_t bytes = 0;
    if (!outputBytes(out, bytes)) return decodeUnsupported(OUTPUT_TOO_LARGE);
    const uint8_t* src = in.data;
    const uint8_t* const srcEnd = in.data + in.size;
    uint8_t* dst = out.data;
    uint8_t* const dstEnd = out.data + bytes;
    while (dst != dstEnd) {
        if (src == srcEnd) return endedAfter(out, static_cast<size_t>(dst - out.data), bytes);
        const uint8_t header = *src++;
        if (header < NO_OP) {
            size_t n = size_t{header} + 1;
            const size_t available = static_cast<size_t>(srcEnd - src);
            const size_t room = static_cast<size_t>(dstEnd - dst);
            if (n > room) n = room;
            if (n > available) {
                std::memcpy(dst, src, available);
                dst += available;
                return endedAfter(out, static_cast<size_t>(dst - out.data), bytes);
            }
            std::memcpy(dst, src, n);
            src += n;
            dst += n;
        } else if (header > NO_OP) {
            if (src == srcEnd) return endedAfter(out, static_cast<size_t>(dst - out.data), bytes);
            size_t n = 257 - size_t{header};
            const size_t room = static_cast<size_t>(dstEnd - dst);
            if (n > room) n = room;
            std::memset(dst, *src++, n);
            dst += n;
        }
    }
    return decodeComplete(out.rows);
}

}  // namespace qvdecode
