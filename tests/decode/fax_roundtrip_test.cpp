// Pictures coded by the tests' encoders in every coding and option, decoded back; and every
// byte-length prefix of a coded page, which must end as truncated with the rows before the
// cut intact.
#include <gtest/gtest.h>

#include <string>

#include "fax_encoder.h"

namespace {

using qvdecode::DecodeStatus;
using qvdecode::FaxCoding;

// Runs of random lengths (some of them long), rows that repeat the one above in places, and
// rows of a single run, as text and drawings have them.
Bilevel scribble(uint32_t width, uint32_t height, uint32_t seed)
{
    Bilevel p(width, height);
    uint32_t s = seed;
    auto next = [&](uint32_t n) {
        s = s * 1103515245u + 12345u;
        return (s >> 8) % n;
    };
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t kind = next(6);
        bool black = next(2) == 0;
        uint32_t left = 0;
        for (uint32_t x = 0; x < width; ++x) {
            if (left == 0) {
                left = 1 + (next(10) == 0 ? next(3000) : next(12));
                black = !black;
            }
            --left;
            if (kind == 0) p.set(x, y, false);                            // all white
            else if (kind == 1) p.set(x, y, true);                        // all black
            else if (kind == 2 && y > 0) p.set(x, y, p.black(x, y - 1));  // the row above
            else if (kind == 3 && y > 0) p.set(x, y, x > 0 && p.black(x - 1, y - 1));  // shifted
            else p.set(x, y, black);
        }
    }
    return p;
}

// Every pixel a change: the most changing elements a row can have.
Bilevel checkerboard(uint32_t width, uint32_t height)
{
    Bilevel p(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) p.set(x, y, (x + y) % 2 == 1);
    return p;
}

struct Variant {
    const char* name;
    FaxEncoding encoding;
};

std::vector<Variant> variants()
{
    std::vector<Variant> v;
    auto add = [&](const char* name, FaxCoding coding, bool twoD, uint32_t k, bool fill,
                   bool aligned, bool reverse, bool endCodes = true) {
        FaxEncoding e;
        e.coding = coding;
        e.twoDimensional = twoD;
        e.k = k;
        e.fillBits = fill;
        e.rowsByteAligned = aligned;
        e.reverseBits = reverse;
        e.endCodes = endCodes;
        v.push_back({name, e});
    };
    add("MH", FaxCoding::modifiedHuffman, false, 1, false, false, false);
    add("MH reversed", FaxCoding::modifiedHuffman, false, 1, false, false, true);
    add("T.4 1D", FaxCoding::t4, false, 1, false, false, false);
    add("T.4 1D no RTC", FaxCoding::t4, false, 1, false, false, false, false);
    add("T.4 1D fill bits", FaxCoding::t4, false, 1, true, false, false);
    add("T.4 1D aligned", FaxCoding::t4, false, 1, false, true, false);
    add("T.4 1D reversed", FaxCoding::t4, false, 1, false, false, true);
    add("T.4 2D k=1", FaxCoding::t4, true, 1, false, false, false);
    add("T.4 2D k=2", FaxCoding::t4, true, 2, false, false, false);
    add("T.4 2D k=4 fill bits", FaxCoding::t4, true, 4, true, false, false);
    add("T.4 2D k=1000 aligned", FaxCoding::t4, true, 1000, false, true, false);
    add("T.4 2D reversed", FaxCoding::t4, true, 3, true, false, true);
    add("T.6", FaxCoding::t6, false, 1, false, false, false);
    add("T.6 no EOFB", FaxCoding::t6, false, 1, false, false, false, false);
    add("T.6 aligned", FaxCoding::t6, false, 1, false, true, false);
    add("T.6 reversed", FaxCoding::t6, false, 1, false, false, true);
    return v;
}

TEST(FaxRoundTrip, EveryCodingAndOptionDecodesBack)
{
    const uint32_t widths[] = {1, 2, 7, 8, 9, 63, 64, 65, 1728, 2561, 5200};
    for (const Variant& v : variants()) {
        for (uint32_t width : widths) {
            for (int picture = 0; picture < 2; ++picture) {
                SCOPED_TRACE(std::string(v.name) + ", width " + std::to_string(width) +
                             (picture ? ", checkerboard" : ", scribble"));
                const Bilevel p = picture ? checkerboard(width, 9) : scribble(width, 40, width);
                const std::vector<uint8_t> data = encodeFax(p, v.encoding);
                const Decoded d = decodeInto(v.encoding.format(width), data, p.height);
                ASSERT_EQ(d.result.status, DecodeStatus::complete) << d.result.reason;
                ASSERT_EQ(d.result.badRows, 0u);
                ASSERT_EQ(d.picture.bits, p.bits);
            }
        }
    }
}

// Cut after any byte, the data decodes to the rows wholly before the cut and no further:
// truncated, never corrupt (a row is complete only when the last byte was needed for it or
// lies past it).
TEST(FaxRoundTrip, EveryPrefixIsTruncatedWithItsRowsIntact)
{
    const Bilevel p = scribble(100, 12, 7);
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        const std::vector<uint8_t> data = encodeFax(p, v.encoding);
        uint32_t lastRows = 0;
        for (size_t n = 0; n < data.size(); ++n) {
            const std::vector<uint8_t> cut(data.begin(), data.begin() + n);
            const Decoded d = decodeInto(v.encoding.format(p.width), cut, p.height);
            if (d.result.status == DecodeStatus::complete) {
                // Only the end codes, or the padding after the last row, were cut off.
                ASSERT_EQ(d.result.rowsComplete, p.height) << n << " bytes";
            } else {
                ASSERT_EQ(d.result.status, DecodeStatus::truncated)
                    << n << " bytes: " << d.result.reason;
            }
            ASSERT_EQ(d.result.badRows, 0u) << n << " bytes";
            ASSERT_GE(d.result.rowsComplete, lastRows) << n << " bytes";
            lastRows = d.result.rowsComplete;
            ASSERT_EQ(firstDifference(d.picture, p, d.result.rowsComplete), "") << n << " bytes";
        }
    }
}

}  // namespace
