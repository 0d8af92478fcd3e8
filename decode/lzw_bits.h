// The two bit orders of LZW codes in TIFF files: high bit first (TIFF 6.0) and low bit first
// (writers before TIFF 6.0). Each reader keeps up to 64 bits in hand and refills them eight
// bytes at a time while eight remain, then byte by byte; past the input's end it reports that
// a code is missing rather than inventing bits.
#ifndef QV_DECODE_LZW_BITS_H
#define QV_DECODE_LZW_BITS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qvdecode {

inline uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Codes from the high bit of each byte down; the bits in hand sit at the top of `bits`.
struct HighBitFirst {
    // Whether the code width grows one code before the table needs it (TIFF 6.0 writers).
    static constexpr uint32_t EARLY_CHANGE = 1;

    const uint8_t* next;
    const uint8_t* end;
    uint64_t bits = 0;
    uint32_t count = 0;  // bits in hand

    HighBitFirst(const uint8_t* data, size_t size) : next(data), end(data + size) {}

    // Makes at least `width` bits available; false when the input has fewer left.
    bool fill(uint32_t width)
    {
        if (end - next >= 8) {
            // Whole bytes that fit are taken; the part of a byte below them is ORed in again,
            // with the same bits, at the next refill.
            bits |= __builtin_bswap64(load64(next)) >> count;
            next += (63 - count) >> 3;
            count |= 56;
            return true;
        }
        while (count <= 56 && next != end) {
            bits |= uint64_t{*next++} << (56 - count);
            count += 8;
        }
        return count >= width;
    }
    uint32_t take(uint32_t width)
    {
        const uint32_t code = static_cast<uint32_t>(bits >> (64 - width));
        bits <<= width;
        count -= width;
        return code;
    }
};

// Codes from the low bit of each byte up; the bits in hand sit at the bottom of `bits`.
struct LowBitFirst {
    static constexpr uint32_t EARLY_CHANGE = 0;

    const uint8_t* next;
    const uint8_t* end;
    uint64_t bits = 0;
    uint32_t count = 0;

    LowBitFirst(const uint8_t* data, size_t size) : next(data), end(data + size) {}

    bool fill(uint32_t width)
    {
        if (end - next >= 8) {
            bits |= load64(next) << count;
            next += (63 - count) >> 3;
            count |= 56;
            return true;
        }
        while (count <= 56 && next != end) {
            bits |= uint64_t{*next++} << count;
            count += 8;
        }
        return count >= width;
    }
    uint32_t take(uint32_t width)
    {
        const uint32_t code = static_cast<uint32_t>(bits & ((uint64_t{1} << width) - 1));
        bits >>= width;
        count -= width;
        return code;
    }
};

}  // namespace qvdecode

#endif
