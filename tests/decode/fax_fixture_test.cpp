// Fax streams written by hand, code by code from the ITU-T tables (the bit strings name each
// code in the comments), small enough to check by eye: the codings and options the corpus
// lacks (Modified Huffman, two-dimensional T.4, FillOrder 2), the edges of the row, the
// end-of-line and end-of-page codes, bad rows and cut or broken data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fax_test_support.h"

namespace {

using qvdecode::DecodeStatus;
using qvdecode::FaxCoding;
using qvdecode::FaxFormat;

// Code words used below, from T.4 Tables 2-4.
// White: 0 00110101, 2 0111, 3 1000, 4 1011, 5 1100, 8 10011, 40 00101001, 12 001000,
//        make-up 128 10010, 2560 000000011111.
// Black: 0 0000110111, 1 010, 2 11, 3 10, 4 011, 5 0011, 6 0010, 8 000101, 40 000001101100.
// Modes: P 0001, H 001, V0 1, VR1 011, VR2 000011, VL1 010, VL2 000010, EXT 0000001.
// EOL 000000000001.

FaxFormat format(FaxCoding coding, uint32_t width)
{
    FaxFormat f;
    f.coding = coding;
    f.width = width;
    return f;
}
FaxFormat t4(uint32_t width, bool twoDimensional = false)
{
    FaxFormat f = format(FaxCoding::t4, width);
    f.twoDimensional = twoDimensional;
    return f;
}

struct Case {
    const char* name;
    FaxFormat format;
    const char* bits;
    std::vector<std::string> rows;  // the expected picture, '#' black
    DecodeStatus status = DecodeStatus::complete;
    uint32_t rowsComplete = ~0u;  // all the rows when complete
    uint32_t badRows = 0;
};

void check(const Case& c)
{
    SCOPED_TRACE(c.name);
    const Bilevel expected = fromText(c.rows);
    const Decoded d = decodeInto(c.format, bitBytes(c.bits), expected.height);
    EXPECT_EQ(d.result.status, c.status) << qvdecode::statusName(d.result.status) << ": "
                                         << (d.result.reason ? d.result.reason : "");
    const uint32_t rows = c.rowsComplete == ~0u ? expected.height : c.rowsComplete;
    EXPECT_EQ(d.result.rowsComplete, rows);
    EXPECT_EQ(d.result.badRows, c.badRows);
    EXPECT_EQ(firstDifference(d.picture, expected, rows), "");
}

TEST(FaxFixtures, ModifiedHuffmanRowsStartOnAByte)
{
    const Case cases[] = {
        {"two rows, the second padded to its byte",
         format(FaxCoding::modifiedHuffman, 8),
         "1000 11 1000 | 000000 | 10011",  // W3 B2 W3, padding, W8
         {"...##...", "........"}},
        {"a change at the first pixel, a row of a single run",
         format(FaxCoding::modifiedHuffman, 8),
         "00110101 000101 | 00 | 1100 10 | 0000000",  // W0 B8, padding; W5 B3
         {"########", ".....###"}},
        {"the bits after a row up to its byte are skipped, whatever they are",
         format(FaxCoding::modifiedHuffman, 8),
         "10011 111 | 10011",  // W8, 111; W8
         {"........", "........"}},
    };
    for (const Case& c : cases) check(c);
}

TEST(FaxFixtures, MakeUpCodesBeyond2560)
{
    const Case cases[] = {
        {"white 2700 = 2560 + 128 + 12",
         format(FaxCoding::modifiedHuffman, 2700),
         "000000011111 10010 001000",
         {std::string(2700, '.')}},
        {"white 0, black 2600 = 2560 + 40",
         format(FaxCoding::modifiedHuffman, 2600),
         "00110101 000000011111 000001101100",
         {std::string(2600, '#')}},
        {"white 5160 = 2560 + 2560 + 40",
         format(FaxCoding::modifiedHuffman, 5160),
         "000000011111 000000011111 00101001",
         {std::string(5160, '.')}},
        {"make-up codes past the width",
         format(FaxCoding::modifiedHuffman, 2600),
         "000000011111 000000011111 00101001",
         {std::string(2600, '.')},
         DecodeStatus::corrupt,
         0},
    };
    for (const Case& c : cases) check(c);
}

TEST(FaxFixtures, T4OneDimensionalEolsAndRtc)
{
    FaxFormat filled = t4(8);
    filled.fillBits = true;
    const Case cases[] = {
        {"EOL before each row, RTC after the last",
         t4(8),
         "000000000001 1000 11 1000 | 000000000001 0111 0011 000111 | "
         "000000000001 000000000001 000000000001 000000000001 000000000001 000000000001",
         {"...##...", "..#####."}},  // W3 B2 W3; W2 B5 W1
        {"fill bits so that each EOL ends on a byte",
         filled,
         "0000 000000000001 | 1000 11 1000 | 0000000000 000000000001 | 10011",
         {"...##...", "........"}},
        {"no EOL before the first row",
         t4(8),
         "1000 11 1000 000000000001 10011",
         {"...##...", "........"}},
        {"an EOL ends a row early: the rest is white",
         t4(8),
         "000000000001 0111 11 000000000001 1011 0011",  // W2 B2 then EOL; W4 B5 too long
         {"..##....", "..##...."},
         DecodeStatus::complete,
         ~0u,
         1},
        {"an EOL where a black run should be",
         t4(8),
         "000000000001 0111 000000000001 10011",
         {"........", "........"}},
        {"RTC before the output is full",
         t4(8),
         "000000000001 10011 000000000001 000000000001 000000000001",
         {"........", "........"},
         DecodeStatus::truncated,
         1},
        {"rows beyond the output are not decoded",
         t4(8),
         "000000000001 10011 000000000001 11111111",
         {"........"}},
    };
    for (const Case& c : cases) check(c);
}

// Each EOL is followed by the tag bit: 1 for a one-dimensional row, 0 for a two-dimensional
// row coded against the row above.
TEST(FaxFixtures, T4TwoDimensionalModes)
{
    const Case cases[] = {
        {"vertical modes follow the row above, left and right",
         t4(8, true),
         "000000000001 1 1000 11 1000 |"  // 1D: W3 B2 W3
         "000000000001 0 1 1 1 |"         // 2D: V0 V0 V0, the same row
         "000000000001 0 011 011 1 |"     // 2D: VR1 VR1 V0: shifted right
         "000000000001 0 010 010 1",      // 2D: VL1 VL1 V0: back again
         {"...##...", "...##...", "....##..", "...##..."}},
        {"pass mode under a black run above",
         t4(8, true),
         "000000000001 1 0111 011 0111 | 000000000001 0 0001 1",  // W2 B4 W2; P V0
         {"..####..", "........"}},
        {"horizontal mode",
         t4(8, true),
         "000000000001 1 10011 | 000000000001 0 001 0111 0011 1",  // W8; H W2 B5 V0
         {"........", "..#####."}},
        {"a change at the first pixel: V0 on a change at 0 above",
         t4(8, true),
         "000000000001 1 00110101 0011 1000 | 000000000001 0 1 1 1",  // W0 B5 W3; V0 V0 V0
         {"#####...", "#####..."}},
        {"horizontal mode with a white run of none first",
         t4(8, true),
         "000000000001 1 10011 | 000000000001 0 001 00110101 011 1",  // W8; H W0 B4 V0
         {"........", "####...."}},
        {"VR3 to the row's end",
         t4(8, true),
         "000000000001 1 00110101 0011 1000 | 000000000001 0 1 0000011",  // W0 B5 W3; V0 VR3
         {"#####...", "########"}},
        {"a change at the row's last pixel",
         t4(8, true),
         "000000000001 1 1111 010 | 000000000001 0 1 1",  // W7 B1; V0 V0
         {".......#", ".......#"}},
    };
    for (const Case& c : cases) check(c);
}

TEST(FaxFixtures, T6AndItsEdges)
{
    const Case cases[] = {
        {"first row against white, EOFB",
         format(FaxCoding::t6, 8),
         "001 1000 11 1 | 1 1 1 | 000000000001 000000000001",  // H W3 B2 V0; V0 V0 V0
         {"...##...", "...##..."}},
        {"pass mode to the row's end",
         format(FaxCoding::t6, 8),
         "001 00110101 000101 | 0001",  // H W0 B8; P: b1 at 0, b2 the row's end
         {"########", "........"}},
        {"VL2 pointing before the row",
         format(FaxCoding::t6, 8),
         "001 000111 00011 | 000010",
         {".#######", "........"},
         DecodeStatus::corrupt,
         1},
        {"VR2 pointing past the row's end",
         format(FaxCoding::t6, 8),
         "001 1100 10 | 1 000011",
         {".....###", "........"},
         DecodeStatus::corrupt,
         1},
        {"the extension code (uncompressed mode)",
         format(FaxCoding::t6, 8),
         "001 1100 10 | 0000001 111",
         {".....###", "........"},
         DecodeStatus::unsupported,
         1},
        {"EOFB before the output is full",
         format(FaxCoding::t6, 8),
         "1 | 000000000001 000000000001",
         {"........", "........"},
         DecodeStatus::truncated,
         1},
        {"aligned rows",
         [] {
             FaxFormat f = format(FaxCoding::t6, 8);
             f.rowsByteAligned = true;
             return f;
         }(),
         "001 1000 11 1 000000 | 1 1 1 00000 | 001 00110101 000101",  // and H W0 B8
         {"...##...", "...##...", "########"}},
    };
    for (const Case& c : cases) check(c);
}

// In T.4 a bad row is shown as the row above (white for the first) and decoding goes on at
// the next EOL; the result counts the bad rows.
TEST(FaxFixtures, T4ResynchronisesAfterBadRows)
{
    const Case cases[] = {
        {"runs too long in the middle row",
         t4(8),
         "000000000001 1000 11 1000 | 000000000001 1100 0011 | 000000000001 1100 10",
         {"...##...", "...##...", ".....###"},
         DecodeStatus::complete,
         ~0u,
         1},
        {"an unknown code in the first row, then bits up to the EOL skipped",
         t4(8),
         "000000000001 000000001111 1010 | 000000000001 1100 10",
         {"........", ".....###"},
         DecodeStatus::complete,
         ~0u,
         1},
        {"a bad 2D row keeps the row above as the reference",
         t4(8, true),
         "000000000001 1 1000 11 1000 | 000000000001 0 011 011 011 011 011 |"
         "000000000001 0 1 1 1",
         {"...##...", "...##...", "...##..."},
         DecodeStatus::complete,
         ~0u,
         1},
        {"a 2D row without its EOL is bad",
         t4(8, true),
         "000000000001 1 10011 | 1 1 | 000000000001 1 1100 10",
         {"........", "........", ".....###"},
         DecodeStatus::complete,
         ~0u,
         1},
        {"a bad last row",
         t4(8),
         "000000000001 1100 10 | 000000000001 1100 11 11",
         {".....###", ".....###"},
         DecodeStatus::complete,
         ~0u,
         1},
        {"a bad row and no EOL after it",
         t4(8),
         "000000000001 1100 10 | 000000000001 1100 11 11 1100",
         {".....###", "........", "........"},
         DecodeStatus::corrupt,
         1},
    };
    for (const Case& c : cases) check(c);
}

TEST(FaxFixtures, FillOrder2ReversesEachByte)
{
    // W3 B2 W3 | padding | W8 (MH), each byte written last bit first.
    const std::vector<uint8_t> msbFirst = bitBytes("1000 11 1000 000000 10011000");
    std::vector<uint8_t> lsbFirst;
    for (uint8_t b : msbFirst) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i) r = uint8_t(r << 1 | (b >> i & 1));
        lsbFirst.push_back(r);
    }
    ASSERT_EQ(lsbFirst, (std::vector<uint8_t>{0x71, 0x00, 0x19}));
    FaxFormat f = format(FaxCoding::modifiedHuffman, 8);
    f.reverseBits = true;
    const Decoded d = decodeInto(f, lsbFirst, 2);
    EXPECT_EQ(d.result.status, DecodeStatus::complete);
    EXPECT_EQ(firstDifference(d.picture, fromText({"...##...", "........"}), 2), "");
}

// Data cut short ends as truncated, in whatever state the decoder was, with the whole rows
// before the cut written; bits that begin no code where the data goes on are corrupt.
TEST(FaxFixtures, CutAndBrokenDataInEveryState)
{
    const Case cases[] = {
        {"cut inside a white code",
         format(FaxCoding::modifiedHuffman, 8),
         "1000 11 1000 000000 | 100",
         {"...##...", "........"},
         DecodeStatus::truncated,
         1},
        {"cut inside a make-up run",
         format(FaxCoding::modifiedHuffman, 2700),
         "000000011111 10010",
         {std::string(2700, '.')},
         DecodeStatus::truncated,
         0},
        {"cut after an EOL",
         t4(8),
         "000000000001 10011 000000000001",
         {"........", "........"},
         DecodeStatus::truncated,
         1},
        {"cut inside the tag bit's row",
         t4(8, true),
         "000000000001 1 10011 000000000001 0 001 0111",
         {"........", "........"},
         DecodeStatus::truncated,
         1},
        {"cut inside a horizontal mode",
         format(FaxCoding::t6, 8),
         "1 001 0111",
         {"........", "........"},
         DecodeStatus::truncated,
         1},
        {"no data at all", format(FaxCoding::t6, 8), "", {"........"}, DecodeStatus::truncated, 0},
        {"an unknown white code",
         format(FaxCoding::modifiedHuffman, 8),
         "00000000 10011000 10011000",
         {"........"},
         DecodeStatus::corrupt,
         0},
        {"an unknown black code",
         format(FaxCoding::modifiedHuffman, 8),
         "0111 00000000 1 10011000",
         {"........"},
         DecodeStatus::corrupt,
         0},
        {"an unknown mode code",
         format(FaxCoding::t6, 8),
         "1 0000000 1 10011000 10011000",
         {"........", "........"},
         DecodeStatus::corrupt,
         1},
        {"runs too long in horizontal mode",
         format(FaxCoding::t6, 8),
         "001 1100 0011 1",
         {"........"},
         DecodeStatus::corrupt,
         0},
    };
    for (const Case& c : cases) check(c);
}

TEST(FaxFixtures, FormatsItDoesNotDecode)
{
    std::vector<uint8_t> out(4, 0xAA);
    const std::vector<uint8_t> data = bitBytes("10011");
    const qvdecode::InputBytes in{data.data(), data.size()};
    FaxFormat uncompressed = t4(8);
    uncompressed.uncompressedMode = true;
    EXPECT_EQ(qvdecode::decodeFax(uncompressed, in, {out.data(), 1, 1}).status,
              DecodeStatus::unsupported);
    EXPECT_EQ(qvdecode::decodeFax(t4(0), in, {out.data(), 1, 1}).status, DecodeStatus::unsupported);
    EXPECT_EQ(qvdecode::decodeFax(t4(9), in, {out.data(), 1, 1}).status, DecodeStatus::unsupported)
        << "9 pixels need 2 bytes a row";
    EXPECT_EQ(qvdecode::decodeFax(t4(8), in, {out.data(), 1, 0}).status, DecodeStatus::complete);
    EXPECT_EQ(out, (std::vector<uint8_t>(4, 0xAA)));
}

// Only the output's rows are written, each in full: padding bits and the bytes past the
// pixels 0, nothing after the last row.
TEST(FaxFixtures, WritesOnlyTheOutputRows)
{
    // MH, 9 pixels: W2 B6 W1 | padding | W9 | padding | W9, a row past the output.
    const std::vector<uint8_t> data = bitBytes("0111 0010 000111 00 | 10100 000 | 10100");
    std::vector<uint8_t> out(2 * 3 + 2, 0xAA);  // rows of 3 bytes, 2 bytes past them
    const auto r = qvdecode::decodeFax(format(FaxCoding::modifiedHuffman, 9),
                                       {data.data(), data.size()}, {out.data(), 3, 2});
    EXPECT_EQ(r.status, DecodeStatus::complete);
    EXPECT_EQ(r.rowsComplete, 2u);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xAA}));
}

}  // namespace
