// LZW (Compression 5; TIFF 6.0 section 13). Codes 0-255 stand for themselves, 256 clears the
// table, 257 ends the data, and each later code names the string of the code before it plus
// the first byte of its own string.
//
// Every string of the table already stands in the output, where it was first decoded, so an
// entry is just (where, how long, its first and last bytes), and decoding a code copies its
// string from earlier output: all but the last byte from there, the last byte from the entry,
// which also covers the code that names the entry still being made.
#include <cstring>

#include "decode/block_size.h"
#include "decode/decoders.h"
#include "decode/lzw_bits.h"

namespace qvdecode {

namespace {

constexpr uint32_t CLEAR = 256;
constexpr uint32_t END_OF_INFORMATION = 257;
constexpr uint32_t FIRST_FREE = 258;
constexpr uint32_t TABLE_SIZE = 4096;  // codes of at most 12 bits
constexpr uint32_t MIN_WIDTH = 9;
constexpr uint32_t MAX_WIDTH = 12;
// Slack after a string that the fast copy may overwrite: it moves 16 bytes at a time.
constexpr size_t COPY_SLACK = 16;

struct Entry {
    size_t offset;    // where the string starts in the output
    uint32_t length;  // bytes in the string
    uint8_t first;
    uint8_t last;
};

// The code count at which the width grows past `width`: TIFF 6.0 writers grow it one code
// early (at 511, 1023, 2047), older writers when the table needs it (at 512, ...). At 12 bits
// it stays, and a full table takes no more entries until a Clear.
template <class Bits>
uint32_t growAt(uint32_t width)
{
    return width == MAX_WIDTH ? TABLE_SIZE + 1 : (1u << width) - Bits::EARLY_CHANGE;
}

inline void copy16(uint8_t* to, const uint8_t* from)
{
    // Both halves are loaded before either is stored: the source may run into the target.
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + 8, &b, 8);
}

template <class Bits>
DecodeResult decodeCodes(InputBytes in, OutputRows out, size_t bytes)
{
    // One slot more than codes: where the entry a full table will not keep is written.
    Entry table[TABLE_SIZE + 1];
    for (uint32_t c = 0; c < 256; ++c)
        table[c] = {0, 1, static_cast<uint8_t>(c), static_cast<uint8_t>(c)};
    Bits bits(in.data, in.size);
    uint8_t* const o = out.data;
    size_t pos = 0;

    for (;;) {
        // After a Clear (or at the start): a literal byte, which adds no entry.
        uint32_t width = MIN_WIDTH;
        uint32_t next = FIRST_FREE;
        uint32_t grow = growAt<Bits>(width);
        uint32_t code;
        do {
            if (!bits.fill(width)) return endedAfter(out, pos, bytes);
            code = bits.take(width);
        } while (code == CLEAR);
        if (code == END_OF_INFORMATION) return endedAfter(out, pos, bytes);
        if (code > 255) return decodeCorrupt(rowsIn(out, pos), "an LZW code before any string");
        o[pos] = static_cast<uint8_t>(code);
        // The entry the next code makes: this string and, for now, its own first byte again.
        table[next] = {pos, 2, static_cast<uint8_t>(code), static_cast<uint8_t>(code)};
        if (++pos == bytes) return decodeComplete(out.rows);

        for (;;) {
            if (bits.count < width && !bits.fill(width)) return endedAfter(out, pos, bytes);
            code = bits.take(width);
            if (code >= CLEAR) {
                if (code == CLEAR) break;
                if (code == END_OF_INFORMATION) return endedAfter(out, pos, bytes);
                if (code > next)
                    return decodeCorrupt(rowsIn(out, pos), "an LZW code beyond the table");
            }
            const Entry e = table[code];  // code == next: the entry being made, already right
            table[next].last = e.first;
            next += next < TABLE_SIZE;
            if (next >= grow) grow = growAt<Bits>(++width);

            const size_t n = e.length;
            uint8_t* const d = o + pos;
            const uint8_t* const s = o + e.offset;
            if (bytes - pos >= n + COPY_SLACK) {
                for (size_t i = 0; i + 1 < n; i += 16) copy16(d + i, s + i);
                d[n - 1] = e.last;
                table[next] = {pos, e.length + 1, e.first, e.first};
                pos += n;
            } else {
                // Near the output's end: byte by byte, and cut at the end.
                const size_t m = n < bytes - pos ? n : bytes - pos;
                for (size_t i = 0; i < m; ++i) d[i] = i + 1 < n ? s[i] : e.last;
                table[next] = {pos, e.length + 1, e.first, e.first};
                pos += m;
                if (pos == bytes) return decodeComplete(out.rows);
            }
        }
    }
}

// Writers before TIFF 6.0 packed codes from the low bit. Their first code, a Clear (256) in
// 9 bits, then reads 0x00 and a second byte with its low bit set, which no TIFF 6.0 stream
// can start with (its Clear gives 0x80, and its first code is a literal or a Clear).
bool lowBitFirst(InputBytes in) { return in.size >= 2 && in.data[0] == 0 && (in.data[1] & 1); }

}  // namespace

DecodeResult decodeLzw(InputBytes in, OutputRows out)
{
    size_t bytes = 0;
    if (const char* refused = outputRefusal(out, bytes)) return decodeUnsupported(refused);
    if (bytes == 0) return decodeComplete(out.rows);
    if (in.size == 0) return decodeTruncated(0);
    return lowBitFirst(in) ? decodeCodes<LowBitFirst>(in, out, bytes)
                           : decodeCodes<HighBitFirst>(in, out, bytes);
}

}  // namespace qvdecode
