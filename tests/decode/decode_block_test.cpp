// The choice of decoder from the module's answers, and decodeBlock's dispatch: the predictor
// where the format names it, suffixes that do not change LZW, PackBits or Deflate, and honest
// refusals.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "decode_test_util.h"
#include "support/encoders/lzw_encoder.h"
#include "support/encoders/packbits_encoder.h"

using namespace qvdecode;

namespace {

const Bytes ZLIB_START = {0x78, 0x9C, 0x00};
const Bytes OTHER_START = {0x80, 0x00, 0x00};

struct CodingCase {
    const char* text;  // null: getInfo(Compression) not answered
    bool compressed;
    uint32_t group3Options;
    const Bytes* block;
    Coding coding;
};

TEST(CodingOf, FromTheModulesAnswers)
{
    const CodingCase cases[] = {
        {"UNCOMPRESSED", false, 0, &OTHER_START, Coding::none},
        {"CCITT G3 1D BYTE-ALIGN", true, 0, &OTHER_START, Coding::modifiedHuffman},
        {"CCITT G3 1D BYTE-ALIGN LSB-TO-MSB", true, 0, &OTHER_START, Coding::modifiedHuffman},
        {"CCITT G3 1D EOL LEAD-EOL", true, 4, &OTHER_START, Coding::t4},
        {"CCITT G4 2D LSB-TO-MSB", true, 0, &OTHER_START, Coding::t6},
        {"TIFF LZW", true, 0, &OTHER_START, Coding::lzw},
        {"TIFF LZW PREDICTOR", true, 0, &OTHER_START, Coding::lzw},
        {"TIFF LZW LSB-TO-MSB PREDICTOR", true, 0, &OTHER_START, Coding::lzw},
        {"MACPAINT PACKBITS", true, 0, &OTHER_START, Coding::packBits},
        // T.4 with two-dimensional rows, told apart by Group3Options bit 0
        {"UNSUPPORTED", true, 1, &OTHER_START, Coding::t4},
        {"UNSUPPORTED LSB-TO-MSB", true, 5, &OTHER_START, Coding::t4},
        // Compression 32771: nothing says what it is
        {"UNSUPPORTED", true, 0, &OTHER_START, Coding::unknown},
        // Deflate has no text: only its zlib header tells
        {nullptr, true, 0, &ZLIB_START, Coding::deflate},
        {nullptr, true, 0, &OTHER_START, Coding::unknown},
        {nullptr, false, 0, &ZLIB_START, Coding::unknown},
        // texts the module never gives
        {"TIFF LZW EXTRA", true, 0, &OTHER_START, Coding::unknown},
        {"TIFF LZ", true, 0, &OTHER_START, Coding::unknown},
        {"", true, 0, &ZLIB_START, Coding::unknown},
    };
    for (const CodingCase& c : cases) {
        BlockFormat f;
        f.compressionText = c.text;
        f.compressed = c.compressed;
        f.group3Options = c.group3Options;
        EXPECT_EQ(codingOf(f, {c.block->data(), c.block->size()}), c.coding)
            << (c.text ? c.text : "(no text)");
    }
}

// A 3 x 2 gray block whose rows are differences: 10 +1 +1, 20 +2 +2.
const Bytes DIFFERENCES = {10, 1, 1, 20, 2, 2};
const Bytes SAMPLES = {10, 11, 12, 20, 22, 24};

Decoded decodeWith(BlockFormat f, const Bytes& block)
{
    f.width = 3;
    f.bitsPerSample = 8;
    return runDecoder([&](InputBytes in, OutputRows out) { return decodeBlock(f, in, out); }, block,
                      3, 2);
}

TEST(DecodeBlock, LzwWithThePredictorInItsText)
{
    const Bytes lzw = encodeLzw(DIFFERENCES.data(), DIFFERENCES.size());
    BlockFormat f;
    f.compressed = true;
    f.compressionText = "TIFF LZW PREDICTOR";
    EXPECT_EQ(decodeWith(f, lzw).bytes, SAMPLES);
    f.compressionText = "TIFF LZW LSB-TO-MSB PREDICTOR";  // FillOrder does not apply to LZW
    EXPECT_EQ(decodeWith(f, lzw).bytes, SAMPLES);
    f.compressionText = "TIFF LZW";
    EXPECT_EQ(decodeWith(f, lzw).bytes, DIFFERENCES);
}

// Written code by code, so that no encoder of ours stands between the fixture and the reader:
// LZW codes of differences, the predictor named in the text.
TEST(DecodeBlock, LzwPredictorFixtures)
{
    BlockFormat f;
    f.compressed = true;
    f.compressionText = "TIFF LZW PREDICTOR";
    f.width = 3;
    f.bitsPerSample = 8;
    // Gray, one row: 10, +1, +1 are 10, 11, 12.
    Bytes codes = CodeStream().codes({256, 10, 1, 1, 257}, 9).bytes();
    auto decode = [&](size_t rowBytes) {
        return runDecoder([&](InputBytes in, OutputRows out) { return decodeBlock(f, in, out); },
                          codes, rowBytes, 1);
    };
    EXPECT_EQ(decode(3).bytes, (Bytes{10, 11, 12}));
    // 16-bit big-endian gray, two pixels: 0x01FF, then +0x0001 gives 0x0200.
    f.width = 2;
    f.bitsPerSample = 16;
    f.bigEndian = true;
    codes = CodeStream().codes({256, 0x01, 0xFF, 0x00, 0x01, 257}, 9).bytes();
    EXPECT_EQ(decode(4).bytes, (Bytes{0x01, 0xFF, 0x02, 0x00}));
    f.bigEndian = false;  // the same bytes little-endian: 0xFF01, then +0x0100 gives 0x0001
    EXPECT_EQ(decode(4).bytes, (Bytes{0x01, 0xFF, 0x01, 0x00}));
}

TEST(DecodeBlock, DeflateWithThePredictorTheHostRead)
{
    uLongf size = 64;
    Bytes z(size);
    ASSERT_EQ(compress(z.data(), &size, DIFFERENCES.data(), DIFFERENCES.size()), Z_OK);
    z.resize(size);
    BlockFormat f;
    f.compressed = true;
    EXPECT_EQ(decodeWith(f, z).bytes, DIFFERENCES);
    f.predictor = 2;
    const Decoded d = decodeWith(f, z);
    EXPECT_EQ(d.result, decodeComplete(2));
    EXPECT_EQ(d.bytes, SAMPLES);
    f.predictor = 3;
    EXPECT_EQ(decodeWith(f, z).result.status, DecodeStatus::unsupported);
}

TEST(DecodeBlock, PredictorOnlyOverTheRowsDecoded)
{
    // LZW that ends after the first row: that row is summed, the second is not touched.
    const Bytes lzw = encodeLzw(DIFFERENCES.data(), 3);
    BlockFormat f;
    f.compressed = true;
    f.compressionText = "TIFF LZW PREDICTOR";
    const Decoded d = decodeWith(f, lzw);
    EXPECT_EQ(d.result, decodeTruncated(1));
    EXPECT_EQ(Bytes(d.bytes.begin(), d.bytes.begin() + 3), (Bytes{10, 11, 12}));
}

TEST(DecodeBlock, PackBitsAndStoredBytes)
{
    BlockFormat f;
    f.compressed = true;
    f.compressionText = "MACPAINT PACKBITS LSB-TO-MSB";
    EXPECT_EQ(decodeWith(f, encodePackBits(SAMPLES.data(), SAMPLES.size())).bytes, SAMPLES);
    f.compressed = false;
    f.compressionText = "UNCOMPRESSED";
    EXPECT_EQ(decodeWith(f, SAMPLES).result, decodeComplete(2));
    EXPECT_EQ(decodeWith(f, SAMPLES).bytes, SAMPLES);
    // a short last strip: the rows it holds
    EXPECT_EQ(decodeWith(f, Bytes(SAMPLES.begin(), SAMPLES.begin() + 4)).result,
              decodeTruncated(1));
}

// Uncompressed rows stored first pixel lowest (FillOrder 2) come out in order when bilevel,
// whether the text's suffix or the host's FillOrder says so; whole-byte samples never change.
TEST(DecodeBlock, StoredBytesInFillOrder)
{
    const Bytes stored = {0x01, 0x80, 0x0F, 0xC1};  // two rows of 16 pixels
    const Bytes inOrder = {0x80, 0x01, 0xF0, 0x83};
    struct Case {
        const char* text;
        uint32_t fillOrder, bitsPerSample;
        const Bytes* expected;
    };
    const Case cases[] = {
        {"UNCOMPRESSED LSB-TO-MSB", 1, 1, &inOrder},
        {"UNCOMPRESSED", 2, 1, &inOrder},
        {"UNCOMPRESSED", 1, 1, &stored},
        {"UNCOMPRESSED LSB-TO-MSB", 2, 8, &stored},
    };
    for (const Case& c : cases) {
        BlockFormat f;
        f.compressionText = c.text;
        f.fillOrder = c.fillOrder;
        f.bitsPerSample = c.bitsPerSample;
        f.width = c.bitsPerSample == 1 ? 16 : 2;
        const Decoded d = runDecoder(
            [&](InputBytes in, OutputRows out) { return decodeBlock(f, in, out); }, stored, 2, 2);
        EXPECT_EQ(d.result, decodeComplete(2)) << c.text;
        EXPECT_EQ(d.bytes, *c.expected) << c.text << " fill order " << c.fillOrder;
    }
    // a short block: the bytes it holds reversed, nothing past them
    BlockFormat f;
    f.compressionText = "UNCOMPRESSED LSB-TO-MSB";
    f.width = 16;
    const Decoded d =
        runDecoder([&](InputBytes in, OutputRows out) { return decodeBlock(f, in, out); },
                   Bytes(stored.begin(), stored.begin() + 3), 2, 2);
    EXPECT_EQ(d.result, decodeTruncated(1));
    EXPECT_EQ(d.bytes, (Bytes{0x80, 0x01, 0xF0, Decoded::UNWRITTEN}));
}

TEST(DecodeBlock, RefusalsSayWhy)
{
    struct Case {
        const char* text;
        uint32_t predictor;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"UNSUPPORTED", 1, "does not decode"},
        {nullptr, 1, "zlib"},
        {"TIFF LZW", 3, "Predictor 3"},
        {"TIFF LZW", 7, "Predictor"},
    };
    for (const Case& c : cases) {
        BlockFormat f;
        f.compressed = true;
        f.compressionText = c.text;
        f.predictor = c.predictor;
        const Decoded d = decodeWith(f, OTHER_START);
        EXPECT_EQ(d.result.status, DecodeStatus::unsupported) << (c.text ? c.text : "(no text)");
        ASSERT_NE(d.result.reason, nullptr);
        EXPECT_NE(std::strstr(d.result.reason, c.reasonPart), nullptr) << d.result.reason;
    }
}

}  // namespace
