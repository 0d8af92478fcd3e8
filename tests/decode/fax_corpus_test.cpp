// The real fax data of the corpus: the gopher picture coded by another program as T.4 and T.6
// TIFF files and as raw streams (aligned, inverted and cut-short variants), each decoded to
// the reference picture.
#include <gtest/gtest.h>

#include <string>

#include "fax_test_support.h"

namespace {

using qvdecode::DecodeStatus;
using qvdecode::FaxCoding;
using qvdecode::FaxFormat;

const std::string corpus = QV_SHARED_CORPUS_DIR;

const Bilevel& gopher()
{
    static const Bilevel picture = readPng(corpus + "/go-image-references/bw-gopher.png");
    return picture;
}

TEST(FaxCorpus, ReferencePictureLoads)
{
    ASSERT_EQ(gopher().width, 153u);
    ASSERT_EQ(gopher().height, 55u);
}

// Both files say WhiteIsZero, where 1 bits are black: the decoder's own convention.
TEST(FaxCorpus, TiffFilesDecodeToTheReference)
{
    for (const char* name : {"bw-gopher_ccittGroup3.tiff", "bw-gopher_ccittGroup4.tiff"}) {
        SCOPED_TRACE(name);
        TiffStrip strip;
        ASSERT_TRUE(readFirstStrip(readFile(corpus + "/go-image/" + name), strip));
        ASSERT_EQ(strip.photometric, 0u);
        FaxFormat format;
        format.coding = strip.compression == 3 ? FaxCoding::t4 : FaxCoding::t6;
        format.width = strip.width;
        format.twoDimensional = strip.group3Options & 1;
        format.fillBits = strip.group3Options & 4;
        format.reverseBits = strip.fillOrder == 2;
        const Decoded d = decodeInto(format, strip.data, strip.length);
        EXPECT_EQ(d.result.status, DecodeStatus::complete) << d.result.reason;
        EXPECT_EQ(d.result.rowsComplete, 55u);
        EXPECT_EQ(d.result.badRows, 0u);
        EXPECT_EQ(firstDifference(d.picture, gopher(), 55), "");
    }
}

// The raw streams as their README describes them. With room for more rows than the picture
// has, a stream with its end-of-page codes ends as truncated after the 55 rows, and one
// without them where its data ends.
TEST(FaxCorpus, RawStreamsDecodeAsTheirReadmeSays)
{
    const std::string names[] = {"bw-gopher",
                                 "bw-gopher-aligned",
                                 "bw-gopher-inverted",
                                 "bw-gopher-inverted-aligned",
                                 "bw-gopher-truncated0",
                                 "bw-gopher-truncated1"};
    for (const std::string& name : names) {
        for (const char* suffix : {".ccitt_group3", ".ccitt_group4"}) {
            SCOPED_TRACE(name + suffix);
            const std::vector<uint8_t> data =
                readFile(corpus + "/go-image-references/ccitt/" + name + suffix);
            ASSERT_FALSE(data.empty());
            FaxFormat format;
            format.coding = std::string(suffix) == ".ccitt_group3" ? FaxCoding::t4 : FaxCoding::t6;
            format.width = 153;
            format.rowsByteAligned = name.find("-aligned") != std::string::npos;
            const Bilevel expected =
                name.find("-inverted") != std::string::npos ? gopher().inverted() : gopher();

            const Decoded exact = decodeInto(format, data, 55);
            EXPECT_EQ(exact.result.status, DecodeStatus::complete) << exact.result.reason;
            EXPECT_EQ(exact.result.rowsComplete, 55u);
            EXPECT_EQ(firstDifference(exact.picture, expected, 55), "");

            // A stream cut short may end in bits that make sense as more rows (the T.6 one
            // ends in six 1 bits, vertical codes): those are decoded too.
            const bool cut = name.find("-truncated") != std::string::npos;
            const Decoded roomy = decodeInto(format, data, 64);
            EXPECT_EQ(roomy.result.status, DecodeStatus::truncated)
                << qvdecode::statusName(roomy.result.status);
            if (cut) EXPECT_GE(roomy.result.rowsComplete, 55u);
            else EXPECT_EQ(roomy.result.rowsComplete, 55u);
            EXPECT_EQ(roomy.result.badRows, 0u);
            EXPECT_EQ(firstDifference(roomy.picture, expected, 55), "");
        }
    }
}

}  // namespace
