// Deflate: the zlib header test that selects it, streams that end or break in the middle on
// both paths (libdeflate, which hands such streams to zlib, and zlib alone), and round trips
// through files tifffile wrote, with and without the predictor, in strips, tiles and planes,
// 8 to 32 bits in both byte orders. The Windows builds run it too, but for the tifffile files
// (which the native build writes).
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <memory>

#include "decode/deflate_paths.h"
#include "decode_test_util.h"
#include "support/encoders/test_images.h"
#ifdef QV_DEFLATE_FILES
#include "module_file.h"
#endif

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

// The decoder on one path.
Decoder onPath(DeflatePath path)
{
    return [path](InputBytes in, OutputRows out) { return decodeDeflateOn(path, in, out); };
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
        {{0x78}, false},
        {{}, false},
        {{0x49, 0x49}, false},  // "II"
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeZlib({c.start.data(), c.start.size()}), c.zlib)
            << ::testing::PrintToString(c.start);
}

// The tests below run on each path: the results must not depend on it.
class DeflatePaths : public ::testing::TestWithParam<DeflatePath> {
protected:
    Decoder decodeDeflate = onPath(GetParam());
};

TEST_P(DeflatePaths, RoundTripsAndIgnoresWhatFollowsTheRows)
{
    const TestImage im = photoImage(200, 30);
    for (const int level : {0, 1, 9}) {
        Bytes z = compressed(im.pixels, level);
        // Rows fewer than the stream holds: complete, and the checksum is never reached (libdeflate
        // finds no room for the rest and leaves the block to zlib).
        Decoded d = runDecoder(decodeDeflate, z, im.rowBytes(), im.height - 1);
        EXPECT_EQ(d.result, decodeComplete(im.height - 1));
        EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), im.pixels.begin()));
    }
}

// A checksum after the rows that does not match keeps the rows and flags the result; one that
// is missing or cut is not a mismatch. Into the whole output and into one a row short, whose
// last row's data is inflated past the rows to reach the checksum.
TEST_P(DeflatePaths, ChecksumAfterTheRowsIsChecked)
{
    const TestImage im = photoImage(200, 30);
    const Bytes z = compressed(im.pixels, 6);
    auto changed = [&](size_t cut, uint8_t flip) {
        Bytes b(z.begin(), z.end() - static_cast<std::ptrdiff_t>(cut));
        b.back() ^= flip;
        return b;
    };
    struct Case {
        const char* name;
        Bytes stream;
        bool mismatch;
    };
    const Case cases[] = {
        {"whole", z, false},
        {"checksum wrong", changed(0, 0x01), true},
        {"checksum's first byte wrong", changed(3, 0x80), false},  // cut after its first byte
        {"no checksum", changed(4, 0), false},
        {"checksum cut", changed(2, 0), false},
    };
    for (const Case& c : cases) {
        for (const uint32_t rows : {im.height, im.height - 1}) {
            const Decoded d = runDecoder(decodeDeflate, c.stream, im.rowBytes(), rows);
            DecodeResult want = decodeComplete(rows);
            want.checksumMismatch = c.mismatch;
            EXPECT_EQ(d.result, want) << c.name << ", " << rows << " rows";
            EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), im.pixels.begin())) << c.name;
        }
    }
    // A stream shorter than the rows whose checksum is wrong: zlib's fault, no flag.
    const Decoded shorter =
        runDecoder(decodeDeflate, changed(0, 0x01), im.rowBytes(), im.height + 2);
    EXPECT_EQ(shorter.result.status, DecodeStatus::corrupt);
    EXPECT_EQ(shorter.result.rowsComplete, im.height);
    EXPECT_FALSE(shorter.result.checksumMismatch);
}

TEST_P(DeflatePaths, StreamEndingBeforeTheRowsIsTruncated)
{
    const Bytes data(250, 3);
    const Decoded d = runDecoder(decodeDeflate, compressed(data), 100, 4);
    EXPECT_EQ(d.result, decodeTruncated(2));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), d.bytes.begin()));
}

TEST_P(DeflatePaths, EveryPrefixTruncates)
{
    const TestImage im = screenshotImage(120, 20);
    const Bytes z = compressed(im.pixels);
    expectEveryPrefixTruncates(decodeDeflate, z, im.pixels, im.rowBytes(), im.height);
}

TEST_P(DeflatePaths, BrokenStreamsAreCorruptAtTheirRow)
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

// Decodes a stream on both paths into outputs of rows x rowBytes: the results, reasons and
// the complete rows must be the same. The libdeflate path's result and bytes are left in decoded.
void expectPathsAgree(const Bytes& stream, size_t rowBytes, uint32_t rows, Decoded& decoded)
{
    decoded = runDecoder(onPath(DeflatePath::libdeflate), stream, rowBytes, rows);
    const Decoded zlib = runDecoder(onPath(DeflatePath::zlib), stream, rowBytes, rows);
    ASSERT_EQ(decoded.result, zlib.result);
    ASSERT_EQ(decoded.result.reason == nullptr, zlib.result.reason == nullptr);
    if (zlib.result.reason) {
        ASSERT_STREQ(decoded.result.reason, zlib.result.reason);
    }
    const auto good = static_cast<std::ptrdiff_t>(zlib.result.rowsComplete * rowBytes);
    ASSERT_TRUE(std::equal(zlib.bytes.begin(), zlib.bytes.begin() + good, decoded.bytes.begin()));
}

// Cut and damaged streams of a picture: libdeflate gives them up and zlib decodes them again,
// so the libdeflate path ends where zlib alone does, with the same rows before the fault.
TEST(DeflateFallback, CutOrCorruptStreamsKeepTheRowsBeforeTheFault)
{
    const TestImage im = photoImage(150, 24);
    const Bytes z = compressed(im.pixels);
    Decoded d;
    // Cut anywhere: truncated (complete once only the stream's last bytes are cut off: the end of
    // its last block and the checksum), and from halfway through the stream on, the rows before
    // the cut are kept.
    for (size_t n = 0; n < z.size(); n += 5) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        ASSERT_NO_FATAL_FAILURE(
            expectPathsAgree(Bytes(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(n)),
                             im.rowBytes(), im.height, d));
        const auto good = static_cast<std::ptrdiff_t>(d.result.rowsComplete * im.rowBytes());
        ASSERT_TRUE(std::equal(d.bytes.begin(), d.bytes.begin() + good, im.pixels.begin()));
        if (n + 16 <= z.size()) {
            EXPECT_EQ(d.result.status, DecodeStatus::truncated);
        }
        if (n >= z.size() / 2) {
            EXPECT_GT(d.result.rowsComplete, 0u);
        }
    }
    // A byte changed anywhere after the header: whatever zlib makes of it, on both paths; some
    // of these are corrupt after rows that decoded.
    uint32_t corruptAfterRows = 0;
    for (size_t at = 2; at < z.size(); at += 3) {
        SCOPED_TRACE("byte changed at " + std::to_string(at));
        Bytes bad = z;
        bad[at] ^= 0x5A;
        ASSERT_NO_FATAL_FAILURE(expectPathsAgree(bad, im.rowBytes(), im.height, d));
        if (d.result.status == DecodeStatus::corrupt && d.result.rowsComplete > 0)
            ++corruptAfterRows;
    }
    EXPECT_GT(corruptAfterRows, 0u);
}

// libdeflate as this build has it (compiled from source for Windows) decodes whole streams
// itself, at every level: else the fast path would be given up on every block, unseen but for
// its time.
TEST(DeflateFallback, LibdeflateDecodesWholeStreamsItself)
{
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    ASSERT_NE(d, nullptr);
    for (const TestImage& im : {photoImage(300, 40), screenshotImage(300, 40)}) {
        for (const int level : {0, 1, 6, 9}) {
            const Bytes z = compressed(im.pixels, level);
            Bytes out(im.pixels.size() + 1);
            size_t written = 0;
            ASSERT_EQ(libdeflate_zlib_decompress(d.get(), z.data(), z.size(), out.data(),
                                                 out.size(), &written),
                      LIBDEFLATE_SUCCESS)
                << "level " << level;
            out.resize(written);
            EXPECT_EQ(out, im.pixels) << "level " << level;
        }
    }
}

// A zlib stream with one fixed-code block: 'a', then length symbol 286 at distance 1, which
// RFC 1951 does not allow (zlib: "invalid literal/length code") and libdeflate reads as length
// 258, and the checksum of the 259 bytes libdeflate makes of it.
Bytes streamWithLengthSymbol286()
{
    Bytes out = {0x78, 0x01};
    uint32_t bits = 0, count = 0;
    auto put = [&](uint32_t value, uint32_t n) {  // n bits, the lowest first
        bits |= value << count;
        for (count += n; count >= 8; count -= 8, bits >>= 8) out.push_back(uint8_t(bits));
    };
    auto code = [&](uint32_t value, uint32_t n) {  // a Huffman code, its highest bit first
        for (uint32_t i = n; i-- > 0;) put((value >> i) & 1, 1);
    };
    put(1, 1);                    // the last block
    put(1, 2);                    // fixed codes
    code(0x30 + 'a', 8);          // literal 'a'
    code(0xC0 + (286 - 280), 8);  // length symbol 286
    code(0, 5);                   // distance 1
    code(0, 7);                   // end of block
    if (count) put(0, 8 - count);
    const Bytes decoded(259, 'a');
    const uLong sum = adler32(adler32(0, nullptr, 0), decoded.data(), 259);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(sum >> shift));
    return out;
}

// Where the paths differ: libdeflate reads a few streams zlib refuses, and takes them when the
// checksum matches what it read; where the output cannot hold all of it, zlib decides.
TEST(DeflateFallback, CheckedStreamsOnlyLibdeflateReads)
{
    const Bytes z = streamWithLengthSymbol286();
    Decoded d = runDecoder(decodeDeflate, z, 37, 7);  // 259 bytes
    EXPECT_EQ(d.result, decodeComplete(7));
    EXPECT_EQ(d.bytes, Bytes(259, 'a'));
    for (const uint32_t rows : {7u, 3u}) {
        const Decoded zlib = runDecoder(onPath(DeflatePath::zlib), z, 37, rows);
        EXPECT_EQ(zlib.result.status, DecodeStatus::corrupt);
        EXPECT_EQ(zlib.result.rowsComplete, 0u);
    }
    d = runDecoder(decodeDeflate, z, 37, 3);
    EXPECT_EQ(d.result.status, DecodeStatus::corrupt);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, DeflatePaths,
                         ::testing::Values(DeflatePath::libdeflate, DeflatePath::zlib),
                         [](const auto& info) {
                             return info.param == DeflatePath::libdeflate ? "libdeflate" : "zlib";
                         });

#ifdef QV_DEFLATE_FILES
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
    Decoded d;
    for (const Bytes& block : f.image.blocks)
        ASSERT_NO_FATAL_FAILURE(
            expectPathsAgree(block, f.image.blockRowBytes(), f.image.blockLength, d));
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
#endif

}  // namespace
