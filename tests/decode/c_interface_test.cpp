// The decoders' C interface as a host sees it: qvdecode.so loaded with dlopen, its results and
// bytes equal to decodeBlock's over the same blocks, and the sizes of the caller's structs
// checked before anything is read or written.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "decode/qv_decode.h"
#include "decode_test_util.h"
#include "size_cases.h"
#include "support/encoders/lzw_encoder.h"
#include "support/encoders/packbits_encoder.h"

using namespace qvdecode;

namespace {

// Loads the decoder library once for the whole suite and reaches it only through two function
// pointers looked up by name, as a separate host program would. The handle and both pointers are
// shared by all the tests here, so they are valid only between suite setup and teardown. A test
// describes a block as a BlockFormat, turns it into the C struct with cFormat and calls decode_
// with a QvdResult whose size it has set. The main test runs the same block through the directly
// linked decodeBlock and compares status, counts, reason and output bytes. The later tests vary
// the struct sizes and pointers instead.
class CInterface : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // RTLD_NOW makes an unresolved symbol fail here, not at the first call. RTLD_LOCAL keeps
        // the library's symbols from resolving references in libraries loaded later.
        library_ = dlopen(QV_DECODE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        // A failed ASSERT returns from this function, so dlsym is not reached with a null handle,
        // which glibc takes as RTLD_DEFAULT and would search the program itself.
        ASSERT_NE(library_, nullptr) << dlerror();
        version_ = reinterpret_cast<QvdVersionFunction>(dlsym(library_, "qvdVersion"));
        decode_ = reinterpret_cast<QvdDecodeBlockFunction>(dlsym(library_, "qvdDecodeBlock"));
        ASSERT_NE(version_, nullptr);
        ASSERT_NE(decode_, nullptr);
    }
    static void TearDownTestSuite()
    {
        // Teardown also runs after a failed setup, when the handle may still be null. Once the
        // library is closed, version_ and decode_ must not be called.
        if (library_ != nullptr) dlclose(library_);
        library_ = nullptr;
    }

    // These are static because googletest builds a new fixture object for each test, while the
    // suite setup that fills them runs once and has no object.
    static void* library_;
    static QvdVersionFunction version_;
    static QvdDecodeBlockFunction decode_;
};
void* CInterface::library_ = nullptr;
QvdVersionFunction CInterface::version_ = nullptr;
QvdDecodeBlockFunction CInterface::decode_ = nullptr;

QvdBlockFormat cFormat(const BlockFormat& f)
{
    QvdBlockFormat c;
    // Zeroing first gives padding, and any field not assigned below, a known value. The size must
    // be set after this, since the library checks it.
    std::memset(&c, 0, sizeof c);
    c.size = sizeof c;
    // Only the pointer is copied, so the text must outlive the returned struct; the tests here
    // pass string literals.
    c.compressionText = f.compressionText;
    c.compressed = f.compressed;
    c.width = f.width;
    c.samplesPerPixel = f.samplesPerPixel;
    c.bitsPerSample = f.bitsPerSample;
    c.predictor = f.predictor;
    c.group3Options = f.group3Options;
    c.group4Options = f.group4Options;
    c.bigEndian = f.bigEndian;
    c.fillOrder = f.fillOrder;
    return c;
}

// Fields without a parameter keep BlockFormat's defaults; a case that needs a predictor or a fill
// order sets it on the returned value.
BlockFormat format(const char* text, bool compressed, uint32_t width, uint32_t bits)
{
    BlockFormat f;
    f.compressionText = text;
    f.compressed = compressed;
    f.width = width;
    f.bitsPerSample = bits;
    return f;
}

Bytes zlibOf(const Bytes& data)
{
    // compress takes the buffer's capacity in size and replaces it with the length written, so the
    // buffer starts at the worst case and is cut down afterwards.
    uLongf size = compressBound(data.size());
    Bytes z(size);
    compress(z.data(), &size, data.data(), data.size());
    z.resize(size);
    return z;
}

TEST_F(CInterface, VersionIsTwo) { EXPECT_EQ(version_(), 2u); }

TEST_F(CInterface, DecodesAsDecodeBlockDoes)
{
    // Three rows of three bytes: with predictor 2 they become 10 11 12, 20 22 24 and 30 33 36.
    const Bytes differences = {10, 1, 1, 20, 2, 2, 30, 3, 3};
    const Bytes bilevel = {0x01, 0x80, 0x0F, 0xC1, 0x33, 0x10};
    BlockFormat lzwPredicted = format("TIFF LZW PREDICTOR", true, 3, 8);
    BlockFormat deflatePredicted = format(nullptr, true, 3, 8);
    deflatePredicted.predictor = 2;
    BlockFormat lsbFirst = format("UNCOMPRESSED", false, 16, 1);
    lsbFirst.fillOrder = 2;
    const Bytes deflate = zlibOf(differences);
    Bytes wrongSum = deflate;
    // The last byte belongs to the Adler-32 checksum, so the compressed data stays intact and only
    // the comparison after the rows can fail.
    wrongSum.back() ^= 0x10;
    struct Case {
        const char* name;
        BlockFormat format;
        Bytes block;
        size_t rowBytes;
    };
    // Every block is decoded into three rows. The short stored block has 7 of 9 bytes, so two
    // whole rows and one byte of the third. In the impossible LZW block the first nine bits are
    // 256, the clear code, and the next nine are 511, a code the table cannot hold straight after
    // a clear.
    const Case cases[] = {
        {"LZW and the predictor", lzwPredicted, encodeLzw(differences.data(), differences.size()),
         3},
        {"PackBits", format("MACPAINT PACKBITS", true, 3, 8),
         encodePackBits(differences.data(), differences.size()), 3},
        {"Deflate and the predictor", deflatePredicted, deflate, 3},
        {"Deflate cut short", format(nullptr, true, 3, 8),
         Bytes(deflate.begin(), deflate.begin() + 6), 3},
        {"Deflate with a wrong checksum", deflatePredicted, wrongSum, 3},
        {"stored, FillOrder 2", lsbFirst, bilevel, 2},
        {"stored, short", format("UNCOMPRESSED", false, 3, 8),
         Bytes(differences.begin(), differences.begin() + 7), 3},
        {"no decoder", format("UNSUPPORTED", true, 3, 8), differences, 3},
        {"LZW that cannot be", format("TIFF LZW", true, 3, 8), Bytes{0x80, 0x7F, 0xFF, 0xF0}, 3},
        // H W3 B2 V0, then the extension code: unsupported, with the first row decoded.
        {"T.6 with uncompressed mode in its second row", format("CCITT G4 2D", true, 8, 1),
         Bytes{0x31, 0xC0, 0xF0}, 1},
    };
    for (const Case& c : cases) {
        const Decoded expected = runDecoder(
            [&](InputBytes in, OutputRows out) { return decodeBlock(c.format, in, out); }, c.block,
            c.rowBytes, 3);
        const QvdBlockFormat f = cFormat(c.format);
        QvdResult r;
        // The fill makes a field the library fails to set show up as a wrong value. It also
        // overwrites size, which is why size is assigned afterwards.
        std::memset(&r, 0xA5, sizeof r);
        r.size = sizeof r;
        uint32_t status = 0;
        const Decoded actual = runDecoder(
            [&](InputBytes in, OutputRows out) {
                status = decode_(&f, in.data, in.size, out.data, out.rowBytes, out.rows, &r);
                // The cast relies on the C status numbers being equal to those of DecodeStatus; if
                // the two lists drift apart, the comparison of results below fails.
                return DecodeResult{static_cast<DecodeStatus>(r.status), r.rowsComplete, r.badRows,
                                    r.reason, r.checksumMismatch != 0};
            },
            c.block, c.rowBytes, 3);
        EXPECT_EQ(status, r.status) << c.name;
        // DecodeResult's operator== leaves out reason, so the reasons are compared separately
        // below, by their text and not by address.
        EXPECT_EQ(actual.result, expected.result) << c.name;
        if (std::strstr(c.name, "checksum") != nullptr) {
            // The conversion to bool above accepts any nonzero flag; this pins the C value to
            // exactly 1.
            EXPECT_EQ(r.checksumMismatch, 1u);
        }
        // Both buffers start filled with UNWRITTEN, so this also compares which bytes past the
        // decoded rows were left alone.
        EXPECT_EQ(actual.bytes, expected.bytes) << c.name;
        EXPECT_EQ(r.reason == nullptr, expected.result.reason == nullptr) << c.name;
        if (r.reason != nullptr && expected.result.reason != nullptr) {
            EXPECT_STREQ(r.reason, expected.result.reason) << c.name;
        }
    }
}

// Sizes at and past the limits for every coding: nothing written past the buffer, a null
// buffer with rows and a product that wraps size_t refused before anything is written.
TEST_F(CInterface, ExtremeSizesNeverWritePastTheBuffer)
{
    for (const std::string& failure : checkSizeCases(decode_)) ADD_FAILURE() << failure;
}

// A struct smaller than the oldest version's is refused with a reason, and only the fields its
// size holds are written; the output is not touched. Version 1's result is taken.
TEST_F(CInterface, StructsTooSmallAreRefused)
{
    const Bytes stored = {1, 2, 3};
    QvdBlockFormat f = cFormat(format("UNCOMPRESSED", false, 3, 8));
    uint8_t out[3] = {0xEE, 0xEE, 0xEE};
    QvdResult r;

    std::memset(&r, 0xA5, sizeof r);
    r.size = sizeof r;
    f.size = sizeof f - 4;
    EXPECT_EQ(decode_(&f, stored.data(), stored.size(), out, 3, 1, &r), QVD_UNSUPPORTED);
    EXPECT_EQ(r.status, QVD_UNSUPPORTED);
    ASSERT_NE(r.reason, nullptr);
    // The reason has to name the struct at fault, since the caller passes two that carry a size.
    EXPECT_NE(std::strstr(r.reason, "QvdBlockFormat"), nullptr) << r.reason;
    EXPECT_EQ(decode_(nullptr, stored.data(), stored.size(), out, 3, 1, &r), QVD_UNSUPPORTED);

    // The format is made valid again so that only the result's size can cause the next refusal.
    f.size = sizeof f;
    std::memset(&r, 0xA5, sizeof r);
    r.size = offsetof(QvdResult, badRows);  // status and rowsComplete only
    EXPECT_EQ(decode_(&f, stored.data(), stored.size(), out, 3, 1, &r), QVD_UNSUPPORTED);
    EXPECT_EQ(r.status, QVD_UNSUPPORTED);
    EXPECT_EQ(r.rowsComplete, 0u);
    uint32_t untouched;
    std::memset(&untouched, 0xA5, sizeof untouched);
    EXPECT_EQ(r.badRows, untouched);
    // Without a result struct the return value is the only way to report the refusal.
    EXPECT_EQ(decode_(&f, stored.data(), stored.size(), out, 3, 1, nullptr), QVD_UNSUPPORTED);
    // One check covers the four refused calls above, none of which may write to out.
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0xEE, 0xEE, 0xEE}));

    // Version 1's result, which ended at reason, is filled as it was.
    std::memset(&r, 0xA5, sizeof r);
    // The size stops just before checksumMismatch, so reason is still filled while
    // checksumMismatch must keep its 0xA5 bytes.
    r.size = offsetof(QvdResult, checksumMismatch);
    EXPECT_EQ(decode_(&f, stored.data(), stored.size(), out, 3, 1, &r), QVD_COMPLETE);
    EXPECT_EQ(r.rowsComplete, 1u);
    EXPECT_EQ(r.reason, nullptr);
    EXPECT_EQ(r.checksumMismatch, untouched);

    r.size = sizeof r;
    // A null input with a nonzero length is refused; the next call reuses the same structs and
    // must succeed.
    EXPECT_EQ(decode_(&f, nullptr, 5, out, 3, 1, &r), QVD_UNSUPPORTED);
    EXPECT_EQ(decode_(&f, stored.data(), stored.size(), out, 3, 1, &r), QVD_COMPLETE);
    EXPECT_EQ(Bytes(out, out + 3), stored);
}

}  // namespace
