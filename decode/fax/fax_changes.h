// A row of a bilevel image as its changing elements: the positions where the colour changes,
// left to right, the first from white to black. The two-dimensional codes describe a row by
// the changes of the row above, so the decoder keeps both rows in this form and writes the
// pixels from it once a row is complete.
#ifndef QV_DECODE_FAX_CHANGES_H
#define QV_DECODE_FAX_CHANGES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qvdecode::fax {

// Room for a row of width pixels: at most one change per pixel, and the three entries of
// width that close a reference row (b1 and b2 past the last change are the row's end).
inline constexpr uint32_t changeSentinels = 3;

struct Changes {
    uint32_t* at = nullptr;  // width + changeSentinels entries
    uint32_t count = 0;

    // A change at x, with x at or after the last change and before the row's end. A change
    // at the last one's place undoes it: a run of no pixels leaves no change behind, as a
    // coder working from the pixels would see it. So the positions rise strictly and count
    // never exceeds the width.
    void add(uint32_t x)
    {
        if (count != 0 && at[count - 1] == x) --count;
        else at[count++] = x;
    }
    // Makes the row usable as the next row's reference. count reaches the width at most, which
    // may be UINT32_MAX: the entries past it are counted in size_t.
    void close(uint32_t width)
    {
        for (uint32_t k = 0; k < changeSentinels; ++k) at[size_t{count} + k] = width;
    }
};

// Sets pixels [from, to) of a row to black (1 bits, first pixel in the high bit); from < to.
inline void fillBlack(uint8_t* row, uint32_t from, uint32_t to)
{
    const uint32_t first = from >> 3;
    const uint32_t last = (to - 1) >> 3;
    const uint8_t firstMask = uint8_t(0xFFu >> (from & 7));
    const uint8_t lastMask = uint8_t(0xFFu << (7 - ((to - 1) & 7)));
    if (first == last) {
        row[first] |= firstMask & lastMask;
        return;
    }
    row[first] |= firstMask;
    for (uint32_t k = first + 1; k < last; ++k) row[k] = 0xFF;
    row[last] |= lastMask;
}

// Writes a whole output row from its changes: white (0 bits) everywhere, black between each
// change to black and the next change (or the row's end). Bytes past the pixels stay 0.
inline void writeRow(uint8_t* row, size_t rowBytes, const Changes& c, uint32_t width)
{
    std::memset(row, 0, rowBytes);
    uint32_t k = 0;
    for (; k + 1 < c.count; k += 2) fillBlack(row, c.at[k], c.at[k + 1]);
    if (k < c.count) fillBlack(row, c.at[k], width);
}

}  // namespace qvdecode::fax

#endif
