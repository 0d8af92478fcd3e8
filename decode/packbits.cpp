// PackBits (Compression 32773; TIFF 6.0 section 9): a header byte n, then either n + 1
// literal bytes (n in 0..127) or one byte repeated 1 - n times (n in -127..-1).
#include <cstring>

#include "decode/block_size.h"
#include "decode/decoders.h"

namespace qvdecode {

namespace {

// The header byte that stands for no run at all; TIFF 6.0 says to skip it.
constexpr uint8_t NO_OP = 128;
// The longest run, and the bytes a run's fast copy may write past its end: it moves 16 at a
// time, so that short runs cost no call and no length-dependent branch.
constexpr size_t LONGEST_RUN = 128;
constexpr size_t COPY_SLACK = 16;

inline void copy16(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 16); }

// Runs far from both buffers' ends, written 16 bytes at a time (the bytes past a run are
// written over by the runs after it). Returns when either end is near.
void decodeFar(const uint8_t*& src, const uint8_t* srcEnd, uint8_t*& dst, const uint8_t* dstEnd)
{
    while (srcEnd - src > static_cast<std::ptrdiff_t>(LONGEST_RUN + COPY_SLACK) &&
           dstEnd - dst >= static_cast<std::ptrdiff_t>(LONGEST_RUN + COPY_SLACK)) {
        const uint8_t header = *src++;
        if (header < NO_OP) {
            const size_t n = size_t{header} + 1;
            for (size_t i = 0; i < n; i += 16) copy16(dst + i, src + i);
            src += n;
            dst += n;
        } else if (header > NO_OP) {
            const size_t n = 257 - size_t{header};
            uint8_t fill[16];
            std::memset(fill, *src++, sizeof fill);
            for (size_t i = 0; i < n; i += 16) copy16(dst + i, fill);
            dst += n;
        }
    }
}

}  // namespace

// The output is one run of bytes: a run may cross the end of a row, as some writers let it,
// and a run that passes the output's end is cut there.
DecodeResult decodePackBits(InputBytes in, OutputRows out)
{
    size_t bytes = 0;
    if (const char* refused = outputRefusal(out, bytes)) return decodeUnsupported(refused);
    const uint8_t* src = in.data;
    const uint8_t* const srcEnd = in.data + in.size;
    uint8_t* dst = out.data;
    uint8_t* const dstEnd = out.data + bytes;
    if (bytes != 0 && in.size != 0) decodeFar(src, srcEnd, dst, dstEnd);
    // Near the end of either buffer: run by run, each checked against both.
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
