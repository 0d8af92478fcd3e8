// PackBits: literal and replicate runs, the no-op header, runs across row ends and past the
// output's end, and data that ends in each state.
#include <gtest/gtest.h>

#include "decode_test_util.h"
#include "support/encoders/packbits_encoder.h"
#include "support/encoders/test_images.h"

using namespace qvdecode;

namespace {

struct PackBitsCase {
    const char* name;
    Bytes input;
    size_t rowBytes;
    uint32_t rows;
    DecodeResult expect;
    Bytes output;  // the whole output afterwards; 0xEE where nothing is written
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const PackBitsCase& c, std::ostream* os) { *os << c.name; }

class PackBitsCases : public ::testing::TestWithParam<PackBitsCase> {};

// The whole output is compared even when the data is truncated, so a byte written beyond the last
// one decoded fails the case as well.
TEST_P(PackBitsCases, Decode)
{
    const PackBitsCase& c = GetParam();
    const Decoded d = runDecoder(decodePackBits, c.input, c.rowBytes, c.rows);
    EXPECT_EQ(d.result, c.expect);
    EXPECT_EQ(d.bytes, c.output);
}

// Stands in the expected output for bytes the decoder must leave alone.
constexpr uint8_t U = Decoded::UNWRITTEN;

// The row count in each expected result covers full rows only. In EndsInLiteral the header 0x05
// announces 6 bytes and 4 follow: with rows of 3 that is one full row, hence decodeTruncated(1),
// though the fourth byte is still written. In LongestRuns 0x81 is 129, so 257 - 129 = 128 copies
// fill the output, and the header 0x7F after them, which has no data, does no harm. The lambda
// turns case names into test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    All, PackBitsCases,
    ::testing::Values(
        // header n < 128: n + 1 literal bytes
        PackBitsCase{"Literal", {0x02, 1, 2, 3}, 3, 1, decodeComplete(1), {1, 2, 3}},
        // header n > 128: the next byte 257 - n times
        PackBitsCase{"Replicate", {0xFE, 7}, 3, 1, decodeComplete(1), {7, 7, 7}},
        PackBitsCase{"LongestRuns", {0x81, 5, 0x7F}, 128, 1, decodeComplete(1), Bytes(128, 5)},
        // 128 is no run at all
        PackBitsCase{
            "NoOpSkipped", {0x80, 0x00, 9, 0x80, 0xFF, 4}, 3, 1, decodeComplete(1), {9, 4, 4}},
        PackBitsCase{"ReplicateAcrossRows", {0xFB, 9}, 2, 3, decodeComplete(3), Bytes(6, 9)},
        PackBitsCase{"LiteralAcrossRows",
                     {0x03, 1, 2, 3, 4, 0x01, 5, 6},
                     3,
                     2,
                     decodeComplete(2),
                     {1, 2, 3, 4, 5, 6}},
        // the output is full: the rest of the run and any later data are ignored
        PackBitsCase{
            "RunCutAtOutputEnd", {0xF0, 1, 0x00, 2}, 2, 2, decodeComplete(2), {1, 1, 1, 1}},
        PackBitsCase{
            "LiteralCutAtOutputEnd", {0x04, 1, 2, 3, 4, 5}, 3, 1, decodeComplete(1), {1, 2, 3}},
        PackBitsCase{"EmptyOutput", {0x04}, 3, 0, decodeComplete(0), {}},
        PackBitsCase{"EmptyInput", {}, 2, 2, decodeTruncated(0), {U, U, U, U}},
        PackBitsCase{"EndsAtHeader", {0xFE, 7}, 3, 2, decodeTruncated(1), {7, 7, 7, U, U, U}},
        PackBitsCase{"EndsAfterReplicateHeader",
                     {0xFE, 7, 0xFE},
                     3,
                     2,
                     decodeTruncated(1),
                     {7, 7, 7, U, U, U}},
        PackBitsCase{
            "EndsInLiteral", {0x05, 1, 2, 3, 4}, 3, 2, decodeTruncated(1), {1, 2, 3, 4, U, U}},
        PackBitsCase{"EndsAfterNoOp", {0x00, 1, 0x80}, 1, 2, decodeTruncated(1), {1, U}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackBits, RoundTripsRowByRowAndAcrossRows)
{
    for (const TestImage& im : {screenshotImage(300, 40), photoImage(300, 40)}) {
        const size_t row = im.rowBytes();
        // Only the encoder's argument changes between the row size and 0; the decoder is given the
        // real row size both times and must return the same pixels.
        for (const size_t rowBytes : {row, size_t{0}}) {
            const Bytes encoded = encodePackBits(im.pixels.data(), im.pixels.size(), rowBytes);
            const Decoded d = runDecoder(decodePackBits, encoded, row, im.height);
            EXPECT_EQ(d.result, decodeComplete(im.height));
            EXPECT_EQ(d.bytes, im.pixels);
        }
    }
}

TEST(PackBits, EveryPrefixTruncates)
{
    const TestImage im = screenshotImage(64, 40);
    // Encoded with the same row size that the prefix check below decodes with.
    const Bytes encoded = encodePackBits(im.pixels.data(), im.pixels.size(), im.rowBytes());
    expectEveryPrefixTruncates(decodePackBits, encoded, im.pixels, im.rowBytes(), im.height);
}

// Three rows of SIZE_MAX / 2 bytes exceed what size_t can hold, so the product would wrap. The
// input is a valid run of 257 - 254 = 3 bytes, which leaves the output size as the reason to
// refuse. The real buffer is one byte long, so the refusal has to come before anything is written
// past it.
TEST(PackBits, OutputTooLargeForMemory)
{
    uint8_t byte = 0;
    const uint8_t in[2] = {0xFE, 1};
    const DecodeResult r = decodePackBits({in, 2}, {&byte, SIZE_MAX / 2, 3});
    EXPECT_EQ(r.status, DecodeStatus::unsupported);
}

}  // namespace
