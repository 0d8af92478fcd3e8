// decodeBlock's fax codings: the module's texts and the option tags choose the coding, the
// bit order, two-dimensional T.4 and the refusals.
#include <gtest/gtest.h>

#include "fax_encoder.h"

namespace {

using qvdecode::BlockFormat;
using qvdecode::DecodeStatus;
using qvdecode::FaxCoding;

// Built once on first use and then shared, so each test encodes and compares the same pixels. The
// width of 15 is not a multiple of 8, which leaves a spare bit at the end of each row. The third
// row begins black, which a run coder must write as a white run of 0 first.
const Bilevel& picture()
{
    static const Bilevel p = fromText({
        "....####....#..",
        "...######...#..",
        "#..##..##.....#",
        "...........####",
    });
    return p;
}

// The text and the two option values are what decodeBlock is told; the encoding is how the stream
// is really written. A row passes only if the first leads the decoder to the second, or to the
// expected refusal.
struct Case {
    const char* text;
    uint32_t group3Options, group4Options;
    FaxEncoding encoding;
    DecodeStatus status;
};

FaxEncoding coded(FaxCoding coding, bool twoDimensional = false, bool reverse = false,
                  bool fill = false)
{
    FaxEncoding e;
    e.coding = coding;
    e.twoDimensional = twoDimensional;
    // Makes one row in two one-dimensional, so the four-row picture holds both kinds of T.4 2D
    // row. Codings without two-dimensional T.4 rows have no use for it.
    e.k = 2;
    e.reverseBits = reverse;
    e.fillBits = fill;
    return e;
}

TEST(FaxBlock, TheModulesTextsAndOptionsChooseTheDecoding)
{
    // Group3Options is a set of bits: 1 selects two-dimensional rows, 2 allows uncompressed mode
    // and 4 announces fill bits. The value 5 is therefore 1 + 4, and its stream is encoded with
    // both.
    const Case cases[] = {
        {"CCITT G3 1D BYTE-ALIGN", 0, 0, coded(FaxCoding::modifiedHuffman), DecodeStatus::complete},
        {"CCITT G3 1D BYTE-ALIGN LSB-TO-MSB", 0, 0, coded(FaxCoding::modifiedHuffman, false, true),
         DecodeStatus::complete},
        {"CCITT G3 1D EOL LEAD-EOL", 0, 0, coded(FaxCoding::t4), DecodeStatus::complete},
        {"CCITT G3 1D EOL LEAD-EOL", 4, 0, coded(FaxCoding::t4, false, false, true),
         DecodeStatus::complete},
        {"UNSUPPORTED", 1, 0, coded(FaxCoding::t4, true), DecodeStatus::complete},
        {"UNSUPPORTED LSB-TO-MSB", 5, 0, coded(FaxCoding::t4, true, true, true),
         DecodeStatus::complete},
        {"CCITT G4 2D", 0, 0, coded(FaxCoding::t6), DecodeStatus::complete},
        {"CCITT G4 2D LSB-TO-MSB", 0, 0, coded(FaxCoding::t6, false, true), DecodeStatus::complete},
        // Uncompressed mode allowed by the options: not decoded.
        {"CCITT G3 1D EOL LEAD-EOL", 2, 0, coded(FaxCoding::t4), DecodeStatus::unsupported},
        {"CCITT G4 2D", 0, 2, coded(FaxCoding::t6), DecodeStatus::unsupported},
        // Without Group3Options bit 0, "UNSUPPORTED" is a coding no decoder here knows.
        {"UNSUPPORTED", 0, 0, coded(FaxCoding::t4, true), DecodeStatus::unsupported},
    };
    for (const Case& c : cases) {
        // Several rows share a text and differ only in their options, so the trace needs both to
        // tell which one failed.
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.group3Options) + "/" +
                     std::to_string(c.group4Options));
        BlockFormat f;
        f.compressionText = c.text;
        f.compressed = true;
        f.width = picture().width;
        f.group3Options = c.group3Options;
        f.group4Options = c.group4Options;
        // Refused rows get a well-formed stream too, so the refusal has to come from the text or
        // the options and not from bad data.
        const std::vector<uint8_t> data = encodeFax(picture(), c.encoding);
        Bilevel out(picture().width, picture().height);
        const auto r = qvdecode::decodeBlock(f, {data.data(), data.size()},
                                             {out.bits.data(), out.rowBytes(), out.height});
        EXPECT_EQ(r.status, c.status) << (r.reason ? r.reason : "");
        if (c.status == DecodeStatus::complete) {
            EXPECT_EQ(firstDifference(out, picture(), out.height), "");
        }
    }
}

// FillOrder 2 as the host read it (BlockFormat::fillOrder) reverses the bits as the text's
// " LSB-TO-MSB" does.
TEST(FaxBlock, FillOrderFromTheHostsAnswer)
{
    // The stream is bit-reversed but the text below has no " LSB-TO-MSB", which leaves fillOrder
    // as the only hint of it.
    const std::vector<uint8_t> data = encodeFax(picture(), coded(FaxCoding::t6, false, true));
    for (const uint32_t fillOrder : {2u, 1u}) {
        BlockFormat f;
        f.compressionText = "CCITT G4 2D";
        f.compressed = true;
        f.width = picture().width;
        f.fillOrder = fillOrder;
        Bilevel out(picture().width, picture().height);
        const auto r = qvdecode::decodeBlock(f, {data.data(), data.size()},
                                             {out.bits.data(), out.rowBytes(), out.height});
        // Bits read in the wrong order may stop the decoder or decode to other pixels; either
        // counts as not the same.
        const bool same = r.status == DecodeStatus::complete &&
                          firstDifference(out, picture(), out.height).empty();
        EXPECT_EQ(same, fillOrder == 2) << "fill order " << fillOrder;
    }
}

TEST(FaxBlock, OnlyOneBitPerPixel)
{
    BlockFormat f;
    f.compressionText = "CCITT G4 2D";
    f.compressed = true;
    f.width = picture().width;
    f.bitsPerSample = 8;
    const std::vector<uint8_t> data = encodeFax(picture(), coded(FaxCoding::t6));
    // One byte per pixel, 15 * 4 = 60 bytes, so the buffer fits the 8-bit format and its size
    // gives no cause for the refusal.
    std::vector<uint8_t> out(size_t{picture().width} * picture().height);
    const auto r = qvdecode::decodeBlock(f, {data.data(), data.size()},
                                         {out.data(), picture().width, picture().height});
    EXPECT_EQ(r.status, DecodeStatus::unsupported);
}

}  // namespace
