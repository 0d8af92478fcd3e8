// LZW: hand-made code streams, each code written with the width a reader must expect (TIFF
// 6.0: 9 bits until the table holds 511 codes, then 10, 11 from 1023, 12 from 2047; older
// writers one code later and from the low bit), and round trips through our writer.
#include <gtest/gtest.h>

#include "decode_test_util.h"
#include "support/encoders/lzw_encoder.h"
#include "support/encoders/test_images.h"

using namespace qvdecode;

namespace {

constexpr uint32_t CLEAR = 256, EOI = 257;
constexpr uint8_t U = Decoded::UNWRITTEN;

struct LzwCase {
    const char* name;
    Bytes input;
    size_t rowBytes;
    uint32_t rows;
    DecodeResult expect;
    Bytes output;
};
void PrintTo(const LzwCase& c, std::ostream* os) { *os << c.name; }

class LzwCases : public ::testing::TestWithParam<LzwCase> {};

TEST_P(LzwCases, Decode)
{
    const LzwCase& c = GetParam();
    const Decoded d = runDecoder(decodeLzw, c.input, c.rowBytes, c.rows);
    EXPECT_EQ(d.result, c.expect) << ::testing::PrintToString(d.result);
    if (c.expect.status == DecodeStatus::complete) EXPECT_EQ(d.bytes, c.output);
    else EXPECT_TRUE(std::equal(c.output.begin(), c.output.end(), d.bytes.begin()));
}

Bytes msb(std::initializer_list<uint32_t> codes) { return CodeStream().codes(codes, 9).bytes(); }
Bytes lsb(std::initializer_list<uint32_t> codes)
{
    return CodeStream(true).codes(codes, 9).bytes();
}

INSTANTIATE_TEST_SUITE_P(
    All, LzwCases,
    ::testing::Values(
        // 258 = "AB": the string of the code before plus the first byte of the next
        LzwCase{"Strings",
                msb({CLEAR, 'A', 'B', 258, EOI}),
                4,
                1,
                decodeComplete(1),
                {'A', 'B', 'A', 'B'}},
        // a code naming the entry still being made: "A", then 258 = "A" + "A", 259 = "AA" + "A"
        LzwCase{"CodeOfEntryInTheMaking", msb({CLEAR, 'A', 258, 259, EOI}), 3, 2, decodeComplete(2),
                Bytes(6, 'A')},
        LzwCase{"NoLeadingClear",
                msb({'A', 'B', 258, EOI}),
                2,
                2,
                decodeComplete(2),
                {'A', 'B', 'A', 'B'}},
        LzwCase{"ClearsInARow",
                msb({CLEAR, CLEAR, 'A', CLEAR, 'B', EOI}),
                2,
                1,
                decodeComplete(1),
                {'A', 'B'}},
        // a second Clear empties the table: 258 is "BC" again, not "AB"
        LzwCase{"ClearEmptiesTheTable",
                msb({CLEAR, 'A', 'B', CLEAR, 'B', 'C', 258, EOI}),
                6,
                1,
                decodeComplete(1),
                {'A', 'B', 'B', 'C', 'B', 'C'}},
        LzwCase{"NoEndOfInformation", msb({CLEAR, 'A', 'B'}), 1, 2, decodeComplete(2), {'A', 'B'}},
        LzwCase{"DataAfterTheRowsIgnored",
                msb({CLEAR, 'A', 'B', 300, 301}),
                1,
                2,
                decodeComplete(2),
                {'A', 'B'}},
        LzwCase{"StringCutAtOutputEnd",
                msb({CLEAR, 'A', 'B', 258, EOI}),
                3,
                1,
                decodeComplete(1),
                {'A', 'B', 'A'}},
        LzwCase{"EndOfInformationEarly",
                msb({CLEAR, 'A', 'B', 'C', EOI}),
                2,
                2,
                decodeTruncated(1),
                {'A', 'B', 'C', U}},
        LzwCase{"EndOfInformationFirst", msb({CLEAR, EOI}), 2, 2, decodeTruncated(0), {U, U, U, U}},
        LzwCase{"EmptyInput", {}, 2, 1, decodeTruncated(0), {U, U}},
        // Clear, 'A', then 3 bits of the next code
        LzwCase{"EndsInACode", {0x80, 0x10, 0x40}, 1, 2, decodeTruncated(1), {'A'}},
        LzwCase{"EndsAfterClear", {0x80, 0x00}, 1, 1, decodeTruncated(0), {U}},
        // 261: the table holds 258 and 259, and 260 is the entry being made
        LzwCase{"CodeBeyondTheTable",
                msb({CLEAR, 'A', 'B', 'C', 261, EOI}),
                2,
                3,
                decodeCorrupt(1, ""),
                {'A', 'B', 'C'}},
        LzwCase{"StringCodeAfterClear", msb({CLEAR, 258, EOI}), 1, 1, decodeCorrupt(0, ""), {U}},
        LzwCase{"StringCodeAtStart", msb({300}), 1, 1, decodeCorrupt(0, ""), {U}},
        // writers before TIFF 6.0: codes from the low bit
        LzwCase{"LowBitFirst",
                lsb({CLEAR, 'A', 'B', 258, EOI}),
                4,
                1,
                decodeComplete(1),
                {'A', 'B', 'A', 'B'}},
        LzwCase{"LowBitFirstCodeOfEntryInTheMaking",
                lsb({CLEAR, 'x', 258, EOI}),
                3,
                1,
                decodeComplete(1),
                {'x', 'x', 'x'}}),
    [](const auto& info) { return std::string(info.param.name); });

// A stream of literals 0, 1, 2, ... (mod 256) after a Clear, each at the width a reader must
// expect; literal i (from 0) adds entry 257 + i, so the table holds 258 + i codes after it.
struct Literals {
    CodeStream stream;
    Bytes expected;
    uint32_t earlyChange;
    Literals(bool lowBitFirst, uint32_t early) : stream(lowBitFirst), earlyChange(early)
    {
        stream.code(CLEAR, 9);
    }
    // The width of the code that follows once the table holds `codes` codes.
    uint32_t widthAt(uint32_t codes) const
    {
        uint32_t w = 9;
        while (w < 12 && codes + earlyChange >= (1u << w)) ++w;
        return w;
    }
    uint32_t codesNow() const
    {
        return expected.empty() ? 258 : std::min<uint32_t>(4096, 257 + uint32_t(expected.size()));
    }
    void literals(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i) {
            stream.code(expected.size() % 256, widthAt(codesNow()));
            expected.push_back(static_cast<uint8_t>(expected.size() % 256));
        }
    }
};

// TIFF 6.0: 254 literals after a Clear fill the table to 511 codes, and the next code already
// has 10 bits. Low bit first: only after 255 literals (512 codes).
TEST(Lzw, WidthGrowsAsEachStyleWritesIt)
{
    for (const bool old : {false, true}) {
        const uint32_t nineBitLiterals = old ? 255 : 254;
        CodeStream s(old);
        s.code(CLEAR, 9);
        Bytes expected;
        for (uint32_t i = 0; i < nineBitLiterals; ++i) {
            s.code(i, 9);
            expected.push_back(static_cast<uint8_t>(i));
        }
        s.code(7, 10).code(EOI, 10);
        expected.push_back(7);
        const Decoded d = runDecoder(decodeLzw, s.bytes(), expected.size(), 1);
        EXPECT_EQ(d.result, decodeComplete(1)) << (old ? "low bit first" : "TIFF 6.0");
        EXPECT_EQ(d.bytes, expected);
    }
}

// Literals until the table holds all 4096 codes, then codes that keep going at 12 bits with
// no Clear: the table stays as it is. Entry 258 + j holds literals j and j + 1.
TEST(Lzw, FullTableWithoutClearKeepsItsEntries)
{
    for (const bool old : {false, true}) {
        Literals l(old, old ? 0 : 1);
        l.literals(3839);
        ASSERT_EQ(l.codesNow(), 4096u);
        Bytes expected = l.expected;
        // 4095: literals 3837, 3838; 258: 0, 1; then a literal, and 4095 again, unchanged.
        for (const uint32_t code : {4095u, 258u, 7u, 4095u}) l.stream.code(code, 12);
        for (const uint8_t b : {253, 254, 0, 1, 7, 253, 254}) expected.push_back(b);
        l.stream.code(EOI, 12);
        const Decoded d = runDecoder(decodeLzw, l.stream.bytes(), expected.size(), 1);
        EXPECT_EQ(d.result, decodeComplete(1)) << (old ? "low bit first" : "TIFF 6.0");
        EXPECT_EQ(d.bytes, expected);
    }
}

// A Clear with the table at its last entries (4095 and all 4096 codes), in 12 bits; codes
// are 9 bits again after it.
TEST(Lzw, ClearAtTheLastEntry)
{
    for (const uint32_t literals : {3838u, 3839u}) {
        Literals l(false, 1);
        l.literals(literals);
        l.stream.code(CLEAR, 12);
        l.stream.codes({'A', 'B', 258, EOI}, 9);
        Bytes expected = l.expected;
        for (const uint8_t b : {'A', 'B', 'A', 'B'}) expected.push_back(b);
        const Decoded d = runDecoder(decodeLzw, l.stream.bytes(), expected.size(), 1);
        EXPECT_EQ(d.result, decodeComplete(1)) << literals;
        EXPECT_EQ(d.bytes, expected);
    }
}

TEST(Lzw, CodeBeyondAGrowingTable)
{
    // With 300 codes in the table, 300 is the entry being made and 301 cannot be.
    Literals l(false, 1);
    l.literals(43);  // 300 codes
    l.stream.code(301, 9);
    const Decoded d = runDecoder(decodeLzw, l.stream.bytes(), 10, 10);
    EXPECT_EQ(d.result, decodeCorrupt(4, ""));
}

TEST(Lzw, RoundTripsInBothStyles)
{
    Bytes noise(50000);
    uint32_t x = 1;
    for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    const TestImage photo = photoImage(400, 60), screen = screenshotImage(400, 60);
    const std::pair<const char*, const Bytes*> inputs[] = {
        {"photo", &photo.pixels}, {"screenshot", &screen.pixels}, {"noise", &noise}};
    for (const auto& [name, data] : inputs) {
        for (const LzwStyle style : {LzwStyle::tiff6, LzwStyle::oldLowBitFirst}) {
            const Bytes encoded = encodeLzw(data->data(), data->size(), style);
            const Decoded d = runDecoder(decodeLzw, encoded, 1000, uint32_t(data->size() / 1000));
            EXPECT_EQ(d.result, decodeComplete(uint32_t(data->size() / 1000))) << name;
            EXPECT_EQ(d.bytes, *data) << name;
        }
    }
}

TEST(Lzw, LongRunsCopyFromEarlierOutput)
{
    // Strings grow by a byte per code: up to hundreds of bytes, copied in pieces.
    const Bytes same(200000, 0x5A);
    const Bytes encoded = encodeLzw(same.data(), same.size());
    EXPECT_LT(encoded.size(), 1000u);
    const Decoded d = runDecoder(decodeLzw, encoded, 1000, 200);
    EXPECT_EQ(d.result, decodeComplete(200));
    EXPECT_EQ(d.bytes, same);
}

TEST(Lzw, EveryPrefixTruncates)
{
    const TestImage im = screenshotImage(96, 30);
    for (const LzwStyle style : {LzwStyle::tiff6, LzwStyle::oldLowBitFirst}) {
        Bytes encoded = encodeLzw(im.pixels.data(), im.pixels.size(), style);
        encoded.resize(encoded.size() -
                       2);  // without EndOfInformation, so the last prefix is complete
        expectEveryPrefixTruncates(decodeLzw, encoded, im.pixels, im.rowBytes(), im.height);
    }
}

}  // namespace
