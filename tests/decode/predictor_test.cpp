// The horizontal predictor undone: rows of differences written out by hand, in every sample
// width it takes and both byte orders, and the widths it does not take.
#include <gtest/gtest.h>

#include "decode/predictor_paths.h"
#include "decode_test_util.h"

using namespace qvdecode;

namespace {

struct PredictorCase {
    const char* name;
    PredictorFormat format;
    size_t rowBytes;
    Bytes rows;      // differences, as stored
    uint32_t undo;   // rows to undo
    Bytes expected;  // samples
};
void PrintTo(const PredictorCase& c, std::ostream* os) { *os << c.name; }

class PredictorCases : public ::testing::TestWithParam<PredictorCase> {};

TEST_P(PredictorCases, Undo)
{
    const PredictorCase& c = GetParam();
    Bytes rows = c.rows;
    const OutputRows out{rows.data(), c.rowBytes, uint32_t(rows.size() / c.rowBytes)};
    EXPECT_EQ(undoHorizontalPredictor(c.format, out, c.undo), decodeComplete(c.undo));
    EXPECT_EQ(rows, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, PredictorCases,
    ::testing::Values(
        // sums wrap at the sample's width
        PredictorCase{"Gray8", {4, 1, 8, false}, 4, {200, 50, 10, 246}, 1, {200, 250, 4, 250}},
        // each sample against the same sample of the pixel to its left; rows on their own
        PredictorCase{"Rgb8TwoRows",
                      {2, 3, 8, false},
                      6,
                      {10, 20, 30, 1, 2, 3, 5, 6, 7, 255, 0, 1},
                      2,
                      {10, 20, 30, 11, 22, 33, 5, 6, 7, 4, 6, 8}},
        PredictorCase{"FiveSamples8",
                      {2, 5, 8, false},
                      10,
                      {1, 2, 3, 4, 5, 1, 1, 1, 1, 1},
                      1,
                      {1, 2, 3, 4, 5, 2, 3, 4, 5, 6}},
        // padding after the pixels is left alone
        PredictorCase{"RowPadding", {2, 1, 8, false}, 4, {3, 4, 9, 9}, 1, {3, 7, 9, 9}},
        // a block no pixels wide: nothing to sum, nothing read
        PredictorCase{"NoPixels", {0, 3, 8, false}, 2, {5, 6}, 1, {5, 6}},
        // only the rows asked for
        PredictorCase{"FirstRowOnly", {2, 1, 8, false}, 2, {1, 1, 1, 1}, 1, {1, 2, 1, 1}},
        // 0x01FF + 0x0001 carries into the high byte, wherever the file keeps it
        PredictorCase{"Gray16Little",
                      {2, 1, 16, false},
                      4,
                      {0xFF, 0x01, 0x01, 0x00},
                      1,
                      {0xFF, 0x01, 0x00, 0x02}},
        PredictorCase{"Gray16Big",
                      {2, 1, 16, true},
                      4,
                      {0x01, 0xFF, 0x00, 0x01},
                      1,
                      {0x01, 0xFF, 0x02, 0x00}},
        PredictorCase{"Gray16Wraps",
                      {2, 1, 16, true},
                      4,
                      {0xFF, 0xFF, 0x00, 0x02},
                      1,
                      {0xFF, 0xFF, 0x00, 0x01}},
        PredictorCase{"TwoSamples16Big",
                      {2, 2, 16, true},
                      8,
                      {0, 1, 0, 2, 0, 3, 0xFF, 0xFF},
                      1,
                      {0, 1, 0, 2, 0, 4, 0, 1}},
        PredictorCase{"Gray32Little",
                      {2, 1, 32, false},
                      8,
                      {0xFF, 0xFF, 0xFF, 0x00, 0x01, 0, 0, 0},
                      1,
                      {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01}},
        PredictorCase{"Gray32Big",
                      {2, 1, 32, true},
                      8,
                      {0x00, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x01},
                      1,
                      {0x00, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}},
        PredictorCase{
            "Rgb32BigWraps",
            {2, 3, 32, true},
            24,
            {0,    0,    0,    1,    0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF,
             0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0,    0,    0,    1},
            1,
            {0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows of every length around the 16-byte pieces the sums may be taken in, and a long one,
// for each number of samples: differences made here, undone, give the samples back.
TEST(Predictor, EightBitRowsOfEveryLength)
{
    uint32_t x = 7;
    for (uint32_t samples = 1; samples <= 5; ++samples) {
        for (uint32_t width = 1; width <= 48 || width == 683;
             width = width == 48 ? 683 : width + 1) {
            const size_t rowBytes = size_t{width} * samples + 3;  // and padding after the pixels
            Bytes original(rowBytes * 2);
            for (uint8_t& b : original)
                b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
            Bytes rows = original;
            for (size_t r = 0; r < 2; ++r)
                for (size_t i = size_t{width} * samples; i-- > samples;)
                    rows[r * rowBytes + i] = static_cast<uint8_t>(
                        original[r * rowBytes + i] - original[r * rowBytes + i - samples]);
            ASSERT_EQ(
                undoHorizontalPredictor({width, samples, 8, false}, {rows.data(), rowBytes, 2}, 2),
                decodeComplete(2));
            ASSERT_EQ(rows, original) << samples << " samples, " << width << " pixels";
            if (width == 683) break;
        }
    }
}

// Each way of undoing the predictor this processor has, against sums taken here one sample at
// a time: rows of 1 pixel up to past several vector pieces, 1 to 5 samples per pixel, 8, 16
// and 32 bits in both byte orders, odd and even numbers of rows (rows go two at a time on some
// paths), padding after the pixels left alone.
TEST(Predictor, EveryPathGivesThePlainSums)
{
    const PredictorPath paths[] = {PredictorPath::plain, PredictorPath::sse, PredictorPath::avx2,
                                   PredictorPath::best};
    uint32_t x = 11;
    for (const uint32_t bits : {8u, 16u, 32u})
        for (const bool big : {false, true})
            for (uint32_t samples = 1; samples <= 5; ++samples)
                for (const uint32_t width : {1u, 2u, 5u, 10u, 11u, 15u, 16u, 17u, 31u, 32u, 33u,
                                             47u, 63u, 64u, 65u, 100u, 683u})
                    for (const uint32_t rowCount : {1u, 2u, 3u, 5u}) {
                        const size_t bytesPerSample = bits / 8;
                        const size_t rowBytes = size_t{width} * samples * bytesPerSample + 5;
                        Bytes stored(rowBytes * rowCount);
                        for (uint8_t& b : stored)
                            b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
                        // The sums, sample by sample in the file's byte order.
                        Bytes expected = stored;
                        for (size_t r = 0; r < rowCount; ++r)
                            for (size_t i = samples; i < size_t{width} * samples; ++i) {
                                uint8_t* p = expected.data() + r * rowBytes + i * bytesPerSample;
                                const uint8_t* left = p - samples * bytesPerSample;
                                unsigned carry = 0;
                                for (size_t k = 0; k < bytesPerSample; ++k) {
                                    const size_t at = big ? bytesPerSample - 1 - k : k;
                                    const unsigned sum = p[at] + left[at] + carry;
                                    p[at] = static_cast<uint8_t>(sum);
                                    carry = sum >> 8;
                                }
                            }
                        for (const PredictorPath path : paths) {
                            if (!predictorPathAvailable(path)) continue;
                            Bytes rows = stored;
                            ASSERT_EQ(undoHorizontalPredictorOn(path, {width, samples, bits, big},
                                                                {rows.data(), rowBytes, rowCount},
                                                                rowCount),
                                      decodeComplete(rowCount));
                            ASSERT_EQ(rows, expected)
                                << "path " << int(path) << ", " << bits << " bits"
                                << (big ? " big-endian, " : ", ") << samples << " samples, "
                                << width << " pixels, " << rowCount << " rows";
                        }
                    }
}

TEST(Predictor, OtherSampleWidthsAreUnsupported)
{
    Bytes row(16, 1);
    for (const uint32_t bits : {1u, 2u, 4u, 12u, 24u, 64u}) {
        const DecodeResult r = undoHorizontalPredictor({4, 1, bits, false}, {row.data(), 16, 1}, 1);
        EXPECT_EQ(r.status, DecodeStatus::unsupported) << bits;
        EXPECT_NE(r.reason, nullptr);
    }
    EXPECT_EQ(row, Bytes(16, 1));
}

TEST(Predictor, RowsShorterThanThePixelsAreRefused)
{
    Bytes row(6, 1);
    EXPECT_EQ(undoHorizontalPredictor({2, 2, 16, false}, {row.data(), 6, 1}, 1).status,
              DecodeStatus::unsupported);
    EXPECT_EQ(undoHorizontalPredictor({2, 0, 8, false}, {row.data(), 6, 1}, 1).status,
              DecodeStatus::unsupported);
    EXPECT_EQ(row, Bytes(6, 1));
}

TEST(Predictor, NoMoreRowsThanTheOutputHas)
{
    Bytes rows{1, 1, 1, 1};
    EXPECT_EQ(undoHorizontalPredictor({2, 1, 8, false}, {rows.data(), 2, 2}, 9), decodeComplete(2));
    EXPECT_EQ(rows, (Bytes{1, 2, 1, 2}));
}

}  // namespace
