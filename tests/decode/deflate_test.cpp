// Deflate: the zlib header test that selects it, streams that end or break in the middle,
// and round trips through files tifffile wrote, with and without the predictor, in strips,
// tiles and planes, 8 to 32 bits in both byte orders.
#include <gtest/gtest.h>
#include <zlib.h>

#include "decode_test_util.h"
#include "module_file.h"
#include "support/encoders/test_images.h"

using namespace qvdecode;

namespace {

Bytes compressed(const Bytes& data, int level = 6)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}

TEST(Deflate, ZlibHeaders)
{
    struct Case {
        Bytes start;
        bool zlib;
    };
    const Case cases[] = {
        {{0x78, 0x9C}, true},   // the usual 32 KB window
        {{0x78, 0x01}, true},   // fastest
        {{0x78, 0xDA}, true},   // best
        {{0x08, 0x1D}, true},   // a 256-byte window
        {{0x78, 0x9D}, false},  // check bits wrong
        {{0x79, 0x9C}, false},  // method 9
        {{0x88, 0x98}, false},  // a 64 KB window, which RFC 1950 does not allow (0x8898 = 31 x
                                // 1125)
        {{0x78, 0xBB}, false},  // a preset dictionary (0x78BB = 31 x 997)
        {{0x78}, false},       {{}, false}, {{0x49, 0x49}, false},  // "II"
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeZlib({c.start.data(), c.start.size()}), c.zlib)
            << ::testing::PrintToString(c.start);
}

TEST(Deflate, RoundTripsAndIgnoresWhatFollowsTheRows)
{
    const TestImage im = photoImage(200, 30);
    for (const int level : {0, 1, 9}) {
        Bytes z = compressed(im.pixels, level);
        // Rows fewer than the stream holds: complete, and the checksum is never reached.
        Decoded d = runDecoder(decodeDeflate, z, im.rowBytes(), im.height - 1);
        EXPECT_EQ(d.result, decodeComplete(im.height - 1));
        EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), im.pixels.begin()));
        z.back() ^= 0xFF;  // a wrong checksum after a full output is not looked at either
        d = runDecoder(decodeDeflate, z, im.rowBytes(), im.height);
        EXPECT_EQ(d.result, decodeComplete(im.height));
        EXPECT_EQ(d.bytes, im.pixels);
    }
}

TEST(Deflate, StreamEndingBeforeTheRowsIsTruncated)
{
    const Bytes data(250, 3);
    const Decoded d = runDecoder(decodeDeflate, compressed(data), 100, 4);
    EXPECT_EQ(d.result, decodeTruncated(2));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), d.bytes.begin()));
}

TEST(Deflate, EveryPrefixTruncates)
{
    const TestImage im = screenshotImage(120, 20);
    const Bytes z = compressed(im.pixels);
    expectEveryPrefixTruncates(decodeDeflate, z, im.pixels, im.rowBytes(), im.height);
}

TEST(Deflate, BrokenStreamsAreCorruptAtTheirRow)
{
    const Bytes data(400, 9);
    Bytes z = compressed(data, 0);  // stored blocks: the bytes after the 2-byte header and the
                                    // 5-byte block header are the data itself
    Bytes bad = z;
    bad[2] = 0x07;  // block type 3, reserved
    Decoded d = runDecoder(decodeDeflate, bad, 100, 4);
    EXPECT_EQ(d.result.status, DecodeStatus::corrupt);
    EXPECT_EQ(d.result.rowsComplete, 0u);
    EXPECT_NE(d.result.reason, nullptr);

    // A stored block whose length and its complement disagree, after 2 good rows.
    const Bytes half(250, 4);
    Bytes two = compressed(half, 0);
    two.resize(two.size() - 4);                     // no checksum
    two[2] = 0x00;                                  // not the last block
    Bytes second = {0x01, 0x10, 0x00, 0x12, 0x34};  // final stored block, LEN/NLEN wrong
    two.insert(two.end(), second.begin(), second.end());
    d = runDecoder(decodeDeflate, two, 100, 4);
    EXPECT_EQ(d.result.status, DecodeStatus::corrupt);
    EXPECT_EQ(d.result.rowsComplete, 2u);

    EXPECT_EQ(runDecoder(decodeDeflate, {0x49, 0x49, 0, 0}, 1, 1).result.status,
              DecodeStatus::corrupt);
}

// Files tifffile wrote: every block decodes and the picture equals the samples it was given.
class TifffileDeflate : public ::testing::TestWithParam<std::string> {};

TEST_P(TifffileDeflate, DecodesToTheSamplesWritten)
{
    const std::string base = std::string(QV_DEFLATE_FILES) + "/" + GetParam();
    const DecodedFile f = decodeFile(base + ".tif");
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.image.hasCompressionText, false);
    EXPECT_TRUE(f.allComplete());
    const Bytes expected = readBytes(base + ".raw");
    ASSERT_EQ(f.picture.size(), expected.size());
    EXPECT_TRUE(f.picture == expected);
}

INSTANTIATE_TEST_SUITE_P(All, TifffileDeflate,
                         ::testing::Values("rgb8", "rgb8-predictor", "gray16-predictor-le",
                                           "gray16-predictor-be", "rgba16-predictor-be",
                                           "gray32-predictor-le", "gray32-predictor-be",
                                           "rgb8-predictor-tiled", "rgb8-predictor-planar"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
