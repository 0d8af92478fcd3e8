// The pixel conversion of `qvhost render`, apart from any file: stored rows and geometry in,
// 8-bit pixels out. Expected pixels are worked out by hand from the stored bytes in each case:
// n-bit samples v show as v x 255 / (2^n - 1) rounded (BlackIsZero, RGB) or 255 minus that
// (WhiteIsZero), 16- and 32-bit samples by their high byte, palette indices through the high
// bytes of the colormap, CMYK as R = (max - C)(max - K) / max rounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/render/pixel_conversion.h"

namespace {

using Bytes = std::vector<uint8_t>;

RenderGeometry geometry(uint32_t width, uint32_t length, uint32_t bits, uint32_t samples,
                        uint32_t photometric)
{
    RenderGeometry g;
    g.width = width;
    g.length = length;
    g.bitsPerSample = bits;
    g.samplesPerPixel = samples;
    g.photometric = photometric;
    return g;
}

RenderGeometry bigEndian(RenderGeometry g)
{
    g.bigEndian = true;
    return g;
}

RenderGeometry planar(RenderGeometry g)
{
    g.separatePlanes = true;
    return g;
}

RenderGeometry withExtra(RenderGeometry g, uint32_t type)
{
    g.hasExtraSampleType = true;
    g.extraSampleType = type;
    return g;
}

RenderGeometry withColormap(RenderGeometry g, std::vector<uint16_t> map)
{
    g.colormap = std::move(map);
    return g;
}

struct PixelCase {
    std::string name;
    RenderGeometry geometry;
    std::vector<Bytes> planes;
    uint32_t channels;
    Bytes pixels;  // row after row, channels interleaved
};

std::ostream& operator<<(std::ostream& os, const PixelCase& c) { return os << c.name; }

// A 1-bit colormap: index 0 and 1 of each channel; the low bytes must not show.
const std::vector<uint16_t> map1 = {0x1200, 0xFF34, 0x3456, 0x00FF, 0x7800, 0x9A01};
// A 2-bit colormap: entry i of red 0x10 (i + 1), green 0x20 (i + 1), blue 0x30 (i + 1).
const std::vector<uint16_t> map2 = {0x1000, 0x2000, 0x3000, 0x4000, 0x2000, 0x4000,
                                    0x6000, 0x8000, 0x3000, 0x6000, 0x9000, 0xC000};

std::vector<uint16_t> map8()  // entry i: red i, green 255 - i, blue i ^ 0x5A, in the high byte
{
    std::vector<uint16_t> map(768);
    for (int i = 0; i < 256; ++i) {
        map[i] = static_cast<uint16_t>(i << 8 | 0x77);
        map[256 + i] = static_cast<uint16_t>((255 - i) << 8);
        map[512 + i] = static_cast<uint16_t>((i ^ 0x5A) << 8 | 0xFF);
    }
    return map;
}

// A 3-bit colormap: red 30i, green 200 - 20i, blue 0x55, in the high bytes.
std::vector<uint16_t> map3()
{
    std::vector<uint16_t> map(24);
    for (int i = 0; i < 8; ++i) {
        map[i] = static_cast<uint16_t>(30 * i << 8);
        map[8 + i] = static_cast<uint16_t>((200 - 20 * i) << 8);
        map[16 + i] = 0x5500;
    }
    return map;
}

// clang-format off
const PixelCase pixelCases[] = {
    // 10 pixels over two bytes, the first in the most significant bit, six padding bits; two
    // rows to show the row stride. 1 0 1 1 0 0 0 0 | 0 1 / 0 1 0 0 1 1 1 1 | 1 0.
    {"Bilevel_BlackIsZero", geometry(10, 2, 1, 1, 1), {{0xB0, 0x7F, 0x4F, 0x80}}, 1,
     {255, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0}},
    {"Bilevel_WhiteIsZero", geometry(10, 2, 1, 1, 0), {{0xB0, 0x7F, 0x4F, 0x80}}, 1,
     {0, 255, 0, 0, 255, 255, 255, 255, 255, 0, 255, 0, 255, 255, 0, 0, 0, 0, 0, 255}},
    // 00 01 10 11, then 11 and padding.
    {"Grey2_BlackIsZero", geometry(5, 1, 2, 1, 1), {{0x1B, 0xC0}}, 1, {0, 85, 170, 255, 255}},
    {"Grey2_WhiteIsZero", geometry(5, 1, 2, 1, 0), {{0x1B, 0xC0}}, 1, {255, 170, 85, 0, 0}},
    // 0x0 0xF 0x7 0xA, then 0x1 and padding: 7 x 17 = 119, 10 x 17 = 170.
    {"Grey4_BlackIsZero", geometry(5, 1, 4, 1, 1), {{0x0F, 0x7A, 0x10}}, 1, {0, 255, 119, 170, 17}},
    {"Grey4_WhiteIsZero", geometry(5, 1, 4, 1, 0), {{0x0F, 0x7A, 0x10}}, 1, {255, 0, 136, 85, 238}},
    {"Grey8_BlackIsZero", geometry(3, 1, 8, 1, 1), {{0x00, 0x80, 0xFF}}, 1, {0, 128, 255}},
    // 0 to 7 in 3 bits, 000 001 010 011 100 101 110 111: v x 255 / 7 rounded.
    {"Grey3_Rounded", geometry(8, 1, 3, 1, 1), {{0x05, 0x39, 0x77}}, 1,
     {0, 36, 73, 109, 146, 182, 219, 255}},
    // 0xABC and 0x123 packed from the high bit whatever the byte order: 2748 x 255 / 4095 =
    // 171.1, 291 x 255 / 4095 = 18.1.
    {"Grey12_LittleEndianFile", geometry(2, 1, 12, 1, 1), {{0xAB, 0xC1, 0x23}}, 1, {171, 18}},
    {"Grey12_BigEndianFile", bigEndian(geometry(2, 1, 12, 1, 1)), {{0xAB, 0xC1, 0x23}}, 1,
     {171, 18}},
    {"Grey12_WhiteIsZero", geometry(2, 1, 12, 1, 0), {{0xAB, 0xC1, 0x23}}, 1, {84, 237}},
    // 78 56 34 12: 0x12345678 little-endian, 0x78563412 big-endian; the high byte shows.
    {"Grey32_LittleEndian", geometry(1, 1, 32, 1, 1), {{0x78, 0x56, 0x34, 0x12}}, 1, {0x12}},
    {"Grey32_BigEndian", bigEndian(geometry(1, 1, 32, 1, 1)), {{0x78, 0x56, 0x34, 0x12}}, 1,
     {0x78}},
    {"Grey8_WhiteIsZero", geometry(3, 1, 8, 1, 0), {{0x00, 0x80, 0xFF}}, 1, {255, 127, 0}},
    // The same bytes AB 01 FF 00: little-endian 0x01AB 0x00FF, big-endian 0xAB01 0xFF00.
    {"Grey16_LittleEndian", geometry(2, 1, 16, 1, 1), {{0xAB, 0x01, 0xFF, 0x00}}, 1, {0x01, 0x00}},
    {"Grey16_BigEndian", bigEndian(geometry(2, 1, 16, 1, 1)), {{0xAB, 0x01, 0xFF, 0x00}}, 1,
     {0xAB, 0xFF}},
    {"Grey16_BigEndian_WhiteIsZero", bigEndian(geometry(2, 1, 16, 1, 0)),
     {{0xAB, 0x01, 0xFF, 0x00}}, 1, {0x54, 0x00}},
    // Indices 0 1 1 0 from 0110 0000.
    {"Palette1", withColormap(geometry(4, 1, 1, 1, 3), map1), {{0x60}}, 3,
     {0x12, 0x34, 0x78, 0xFF, 0x00, 0x9A, 0xFF, 0x00, 0x9A, 0x12, 0x34, 0x78}},
    // Indices 3 2 1 0 from 11 10 01 00.
    {"Palette2", withColormap(geometry(4, 1, 2, 1, 3), map2), {{0xE4}}, 3,
     {0x40, 0x80, 0xC0, 0x30, 0x60, 0x90, 0x20, 0x40, 0x60, 0x10, 0x20, 0x30}},
    // Indices 7 0 5 from 111 000 101 and padding.
    {"Palette3", withColormap(geometry(3, 1, 3, 1, 3), map3()), {{0xE2, 0x80}}, 3,
     {210, 60, 0x55, 0, 200, 0x55, 150, 100, 0x55}},
    {"Palette8", withColormap(geometry(2, 1, 8, 1, 3), map8()), {{0x00, 0xC3}}, 3,
     {0x00, 0xFF, 0x5A, 0xC3, 0x3C, 0x99}},
    {"Rgb8_Contiguous", geometry(2, 1, 8, 3, 2), {{10, 20, 30, 40, 50, 60}}, 3,
     {10, 20, 30, 40, 50, 60}},
    {"Rgb8_Planar", planar(geometry(2, 1, 8, 3, 2)), {{10, 40}, {20, 50}, {30, 60}}, 3,
     {10, 20, 30, 40, 50, 60}},
    // One pixel, samples 0x1122 0x3344 0x5566 stored little-endian.
    {"Rgb16_Contiguous_LittleEndian", geometry(1, 1, 16, 3, 2),
     {{0x22, 0x11, 0x44, 0x33, 0x66, 0x55}}, 3, {0x11, 0x33, 0x55}},
    {"Rgb16_Contiguous_BigEndian", bigEndian(geometry(1, 1, 16, 3, 2)),
     {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}}, 3, {0x11, 0x33, 0x55}},
    {"Rgb16_Planar_BigEndian", bigEndian(planar(geometry(2, 1, 16, 3, 2))),
     {{0x10, 0x01, 0x20, 0x02}, {0x30, 0x03, 0x40, 0x04}, {0x50, 0x05, 0x60, 0x06}}, 3,
     {0x10, 0x30, 0x50, 0x20, 0x40, 0x60}},
    // 31 0 16 in 5 bits, 11111 00000 10000 and padding: 16 x 255 / 31 = 131.6.
    {"Rgb5", geometry(1, 1, 5, 3, 2), {{0xF8, 0x20}}, 3, {255, 0, 132}},
    {"Rgb32_Planar_BigEndian", bigEndian(planar(geometry(1, 1, 32, 3, 2))),
     {{0x11, 0, 0, 0}, {0x22, 0, 0, 0}, {0x33, 0, 0, 0}}, 3, {0x11, 0x22, 0x33}},
    // C M Y K = 0 255 128 0: 255 0 127; 100 0 0 51: 155 x 204 / 255 = 124, then 204 204.
    {"Cmyk8", geometry(2, 1, 8, 4, 5), {{0, 255, 128, 0, 100, 0, 0, 51}}, 3,
     {255, 0, 127, 124, 204, 204}},
    {"Cmyk8_Planar", planar(geometry(1, 1, 8, 4, 5)), {{100}, {0}, {0}, {51}}, 3,
     {124, 204, 204}},
    // 0 0xFFFF 0x8000 0: B = 0x7FFF, shown by its high byte.
    {"Cmyk16_BigEndian", bigEndian(geometry(1, 1, 16, 4, 5)),
     {{0x00, 0x00, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00}}, 3, {255, 0, 0x7F}},
    {"Rgba8_Unassociated", withExtra(geometry(2, 1, 8, 4, 2), 2), {{1, 2, 3, 4, 5, 6, 7, 8}}, 4,
     {1, 2, 3, 4, 5, 6, 7, 8}},
    // Premultiplied: c x 255 / a, rounded; a colour of alpha 0 shows as 0.
    // 100 x 255 / 128 = 199.2, 50 x 255 / 128 = 99.6.
    {"Rgba8_Associated", withExtra(geometry(2, 1, 8, 4, 2), 1),
     {{100, 50, 0, 128, 9, 9, 9, 0}}, 4, {199, 100, 0, 128, 0, 0, 0, 0}},
    {"Rgba8_Planar", withExtra(planar(geometry(1, 1, 8, 4, 2)), 2), {{1}, {2}, {3}, {4}}, 4,
     {1, 2, 3, 4}},
    {"GreyAlpha8", withExtra(geometry(2, 1, 8, 2, 1), 2), {{10, 20, 30, 40}}, 2, {10, 20, 30, 40}},
    // An extra sample of unspecified meaning is not shown.
    {"Rgb8_UnspecifiedExtraSample", withExtra(geometry(1, 1, 8, 4, 2), 0), {{1, 2, 3, 4}}, 3,
     {1, 2, 3}},
    {"Rgb8_ExtraSampleWithoutType", geometry(1, 1, 8, 4, 2), {{1, 2, 3, 4}}, 3, {1, 2, 3}},
    // Alpha, then a second extra sample, which is not shown.
    {"Rgba8_SecondExtraSampleLeftOut", withExtra(geometry(1, 1, 8, 5, 2), 2), {{1, 2, 3, 4, 5}},
     4, {1, 2, 3, 4}},
};
// clang-format on

class RenderPixelsTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(RenderPixelsTest, ConvertsStoredRows)
{
    const PixelCase& c = GetParam();
    ASSERT_EQ(renderProblem(c.geometry), "");
    const Picture p = renderPixels(c.geometry, c.planes);
    EXPECT_EQ(p.width, c.geometry.width);
    EXPECT_EQ(p.height, c.geometry.length);
    EXPECT_EQ(p.channels, c.channels);
    EXPECT_EQ(p.pixels, c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderPixelsTest, ::testing::ValuesIn(pixelCases),
                         [](const ::testing::TestParamInfo<PixelCase>& info) {
                             return info.param.name;
                         });

TEST(RenderGeometryTest, PlaneLayout)
{
    // 10 RGB pixels of 16 bits: 60 bytes a row together, 20 a row per plane.
    const RenderGeometry contiguous = geometry(10, 1, 16, 3, 2);
    EXPECT_EQ(planeCount(contiguous), 1u);
    EXPECT_EQ(planeRowBytes(contiguous), 60u);
    EXPECT_EQ(planeCount(planar(contiguous)), 3u);
    EXPECT_EQ(planeRowBytes(planar(contiguous)), 20u);
    EXPECT_EQ(planeRowBytes(geometry(9, 1, 1, 1, 0)), 2u);  // 9 bits round up
    EXPECT_EQ(planeRowBytes(geometry(3, 1, 4, 1, 0)), 2u);  // 12 bits round up
}

TEST(RenderGeometryTest, ThrowsOnGeometryItCannotRender)
{
    EXPECT_THROW(renderPixels(geometry(1, 1, 8, 1, 6), {{0}}), std::invalid_argument);
    EXPECT_THROW(renderPixels(geometry(2, 2, 8, 1, 1), {{0, 0, 0}}), std::invalid_argument);
}

struct ProblemCase {
    std::string name;
    RenderGeometry geometry;
    std::string says;  // a part of the reason given
};

std::ostream& operator<<(std::ostream& os, const ProblemCase& c) { return os << c.name; }

RenderGeometry oriented(RenderGeometry g, uint32_t code)
{
    g.orientation = code;
    return g;
}

const ProblemCase problemCases[] = {
    {"NoWidth", geometry(0, 5, 8, 1, 1), "no pixels"},
    {"NoLength", geometry(5, 0, 8, 1, 1), "no pixels"},
    {"YCbCr", geometry(2, 2, 8, 3, 6), "PhotometricInterpretation 6 (YCbCr)"},
    {"TransparencyMask", geometry(2, 2, 1, 1, 4), "PhotometricInterpretation 4"},
    {"Lab", geometry(2, 2, 8, 3, 8), "PhotometricInterpretation 8 (CIE L*a*b*)"},
    {"Grey24", geometry(2, 2, 24, 1, 1), "grey of 24 bits per sample"},
    {"Grey0", geometry(2, 2, 0, 1, 0), "grey of 0 bits per sample"},
    {"Rgb17", geometry(2, 2, 17, 3, 2), "RGB of 17 bits per sample"},
    {"Palette16", withColormap(geometry(2, 2, 16, 1, 3), map1),
     "palette indices of 16 bits per sample"},
    {"PaletteWithoutColormap", geometry(2, 2, 4, 1, 3), "colormap"},
    {"PaletteColormapOfOtherDepth", withColormap(geometry(2, 2, 2, 1, 3), map1), "colormap"},
    {"Cmyk4", geometry(2, 2, 4, 4, 5), "CMYK of 4 bits per sample"},
    {"CmykThreeSamples", geometry(2, 2, 8, 3, 5), "too few for CMYK"},
    {"RgbTwoSamples", geometry(2, 2, 8, 2, 2), "too few for RGB"},
    {"OrientationCode8", oriented(geometry(2, 2, 8, 1, 1), 8), "orientation code 8"},
};

class RenderProblemTest : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(RenderProblemTest, SaysWhy)
{
    EXPECT_NE(renderProblem(GetParam().geometry).find(GetParam().says), std::string::npos)
        << renderProblem(GetParam().geometry);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderProblemTest, ::testing::ValuesIn(problemCases),
                         [](const ::testing::TestParamInfo<ProblemCase>& info) {
                             return info.param.name;
                         });

// Orientation: the stored 3 x 2 picture
//     0 1 2
//     3 4 5
// under each transform code: bit 0 mirrors left and right, bit 1 top and bottom, and bit 2
// then exchanges rows and columns. Worked out by hand, then checked against TIFF 6.0's
// Orientation meanings through the module's code table (Orientation 1..8 give codes 0 1 3 2 4 6
// 7 5): code 6 is Orientation 6, "the 0th row is the visual right-hand side, the 0th column the
// visual top", and indeed the stored row 0 1 2 runs down the right-hand column.
struct OrientationCase {
    uint32_t code;
    uint32_t width, height;
    Bytes pixels;
};

const OrientationCase orientationCases[] = {
    {0, 3, 2, {0, 1, 2, 3, 4, 5}}, {1, 3, 2, {2, 1, 0, 5, 4, 3}}, {2, 3, 2, {3, 4, 5, 0, 1, 2}},
    {3, 3, 2, {5, 4, 3, 2, 1, 0}}, {4, 2, 3, {0, 3, 1, 4, 2, 5}}, {5, 2, 3, {2, 5, 1, 4, 0, 3}},
    {6, 2, 3, {3, 0, 4, 1, 5, 2}}, {7, 2, 3, {5, 2, 4, 1, 3, 0}},
};

std::ostream& operator<<(std::ostream& os, const OrientationCase& c)
{
    return os << "code " << c.code;
}

class OrientationTest : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(OrientationTest, TransformsTheStoredPicture)
{
    const OrientationCase& c = GetParam();
    Picture stored;
    stored.width = 3;
    stored.height = 2;
    stored.channels = 1;
    stored.pixels = {0, 1, 2, 3, 4, 5};
    const Picture shown = applyOrientation(stored, c.code);
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.height);
    EXPECT_EQ(shown.channels, 1u);
    EXPECT_EQ(shown.pixels, c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Codes, OrientationTest, ::testing::ValuesIn(orientationCases),
                         [](const ::testing::TestParamInfo<OrientationCase>& info) {
                             return "Code" + std::to_string(info.param.code);
                         });

// The same transforms of pictures packed below a byte and of 16-bit ones: values of 4 and 16
// bits keep 0 to 5, 1-bit ones their lowest bit.
Bytes packed(const Bytes& values, uint32_t width, uint32_t depth)
{
    const size_t rowBytes = (size_t{width} * depth + 7) / 8;
    Bytes out(rowBytes * (values.size() / width));
    for (size_t i = 0; i < values.size(); ++i) {
        const size_t row = i / width, x = i % width;
        if (depth == 16) {
            out[row * rowBytes + 2 * x + 1] = values[i];
            continue;
        }
        const size_t bit = x * depth;
        const uint32_t v = values[i] & ((1u << depth) - 1);
        out[row * rowBytes + bit / 8] |= static_cast<uint8_t>(v << (8 - depth - bit % 8));
    }
    return out;
}

TEST(ApplyOrientationTest, MovesPixelsPackedBelowAByteAndOf16Bits)
{
    for (const uint32_t depth : {1u, 4u, 16u}) {
        for (const OrientationCase& c : orientationCases) {
            Picture stored;
            stored.width = 3;
            stored.height = 2;
            stored.channels = 1;
            stored.depth = depth;
            stored.pixels = packed({0, 1, 2, 3, 4, 5}, 3, depth);
            const Picture shown = applyOrientation(stored, c.code);
            EXPECT_EQ(shown.width, c.width);
            EXPECT_EQ(shown.depth, depth);
            EXPECT_EQ(shown.pixels, packed(c.pixels, c.width, depth))
                << "depth " << depth << ", code " << c.code;
        }
    }
}

TEST(MirrorRowTest, MirrorsPackedPixelsAndLeavesThePaddingBits)
{
    // 2-bit grey 0 1 2 3 2: 00 01 10 11 | 10 and six padding bits 101011.
    Bytes row = {0x1B, 0xAB};
    mirrorRow(row.data(), 5, PictureFormat{1, 2, false});
    EXPECT_EQ(row, (Bytes{0xB9, 0x2B}));  // 10 11 10 01 | 00 101011
    // 16-bit grey and alpha: pixels of four bytes move whole.
    Bytes wide = {1, 2, 3, 4, 5, 6, 7, 8};
    mirrorRow(wide.data(), 2, PictureFormat{2, 16, false});
    EXPECT_EQ(wide, (Bytes{5, 6, 7, 8, 1, 2, 3, 4}));
}

// Lost pixels: every bit of their channels set, from a ragged start to a ragged end at depths
// below a byte, the padding after the last pixel included; the other pixels untouched.
TEST(WhitenPixelsTest, SetsTheLostPixelsAlone)
{
    struct Case {
        const char* name;
        PictureFormat format;
        uint32_t width, first, count;
        Bytes row, want;
    };
    // clang-format off
    const Case cases[] = {
        {"grey and alpha, the middle pixel", {2, 8, false}, 3, 1, 1, Bytes(6, 7),
         {7, 7, 255, 255, 7, 7}},
        {"16-bit RGB, the last pixel", {3, 16, false}, 2, 1, 1, Bytes(12, 0),
         {0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255}},
        {"1-bit, pixels 3 to 12 of 20", {1, 1, false}, 20, 3, 10, Bytes(3, 0), {0x1F, 0xF8, 0x00}},
        {"1-bit, pixels 13 on, and the padding", {1, 1, false}, 20, 13, 7, Bytes(3, 0),
         {0x00, 0x07, 0xFF}},
        {"2-bit, a row of 3 whole", {1, 2, false}, 3, 0, 3, Bytes(1, 0), {0xFF}},
        {"4-bit, no pixels", {1, 4, false}, 3, 1, 0, Bytes(2, 0x12), {0x12, 0x12}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Bytes row = c.row;
        whitenPixels(row.data(), c.width, c.first, c.count, c.format);
        EXPECT_EQ(row, c.want) << c.name;
    }
}

TEST(ApplyOrientationTest, MovesAllChannelsOfAPixelTogether)
{
    // 2 x 1 RGB: (1 2 3) (4 5 6). Code 5 mirrors left and right, then exchanges: a 1 x 2
    // picture with (4 5 6) on top.
    Picture stored;
    stored.width = 2;
    stored.height = 1;
    stored.channels = 3;
    stored.pixels = {1, 2, 3, 4, 5, 6};
    const Picture shown = applyOrientation(stored, 5);
    EXPECT_EQ(shown.width, 1u);
    EXPECT_EQ(shown.height, 2u);
    EXPECT_EQ(shown.pixels, (Bytes{4, 5, 6, 1, 2, 3}));
}

}  // namespace
