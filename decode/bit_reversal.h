// Bit order reversal of stored bytes (FillOrder 2: the first pixel in a byte's lowest bit), for
// every decoder and host that puts such bytes in order: a table for single bytes and runs of
// them, and the same reversal of each byte of a 64-bit word at once.
#ifndef QV_DECODE_BIT_REVERSAL_H
#define QV_DECODE_BIT_REVERSAL_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvdecode {

// Each byte of v with its eight bits in reverse order; the bytes keep their places.
constexpr uint64_t reverseEachByte(uint64_t v)
{
    v = (v >> 1 & 0x5555555555555555u) | (v & 0x5555555555555555u) << 1;
    v = (v >> 2 & 0x3333333333333333u) | (v & 0x3333333333333333u) << 2;
    return (v >> 4 & 0x0F0F0F0F0F0F0F0Fu) | (v & 0x0F0F0F0F0F0F0F0Fu) << 4;
}

// Entry i is byte i with its bits in reverse order.
inline constexpr std::array<uint8_t, 256> BIT_REVERSED = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(reverseEachByte(i));
    return table;
}();

// Reverses the bits of each of the first n bytes of data, in place.
inline void reverseBitsInPlace(uint8_t* data, size_t n)
{
    for (size_t i = 0; i < n; ++i) data[i] = BIT_REVERSED[data[i]];
}

}  // namespace qvdecode

#endif
