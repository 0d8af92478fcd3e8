// `qvhost render` end to end: the tool loads the module, renders the samples, and the PNGs it
// writes are decoded here and compared pixel by pixel with the patterns samples/make_samples.py
// writes. Each expected pixel comes from the generator's formula for that sample (repeated in
// the table below, and listed in samples/README.md), not from the tool's output.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "host/host_test_util.h"
#include "support/tiff_builder.h"
#include "tiff/tags.h"

namespace {

using hosttest::TempDir;
using Rgba = std::array<int, 4>;  // the channels a pixel has, the rest unused

const std::string qvhost = QV_QVHOST_PATH;
const std::string samples = QV_SAMPLES_DIR;

hosttest::CommandResult renderPath(const std::string& path, const TempDir& dir)
{
    return hosttest::run(hosttest::quote(qvhost) + " --module " + hosttest::quote(QV_MODULE_PATH) +
                             " render " + hosttest::quote(path) + " --out " +
                             hosttest::quote(dir.file("out")),
                         dir);
}

hosttest::CommandResult render(const std::string& sample, const TempDir& dir)
{
    return renderPath(samples + "/" + sample, dir);
}

std::string save(const std::vector<uint8_t>& bytes, const TempDir& dir)
{
    const std::string path = dir.file("built.tif");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

struct Png {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};

Png decode(const std::string& path)
{
    Png png;
    unsigned char* data = stbi_load(path.c_str(), &png.width, &png.height, &png.channels, 0);
    if (data == nullptr) return png;
    png.pixels.assign(data, data + size_t(png.width) * png.height * png.channels);
    stbi_image_free(data);
    return png;
}

// Orientation k (TIFF 6.0 section 8) of orientations.tif's stored 12 x 8 picture, written from
// the tag's meaning: which stored pixel (sx, sy) shows at displayed (x, y).
std::pair<int, int> storedPixel(int orientation, int x, int y)
{
    constexpr int W = 12, H = 8;
    switch (orientation) {
    case 1: return {x, y};                  // row 0 top, column 0 left
    case 2: return {W - 1 - x, y};          // row 0 top, column 0 right
    case 3: return {W - 1 - x, H - 1 - y};  // row 0 bottom, column 0 right
    case 4: return {x, H - 1 - y};          // row 0 bottom, column 0 left
    case 5: return {y, x};                  // row 0 left, column 0 top
    case 6: return {y, H - 1 - x};          // row 0 right, column 0 top
    case 7: return {W - 1 - y, H - 1 - x};  // row 0 right, column 0 bottom
    default: return {W - 1 - y, x};         // 8: row 0 left, column 0 bottom
    }
}

int orientationsValue(int orientation, int x, int y)
{
    const auto [sx, sy] = storedPixel(orientation, x, y);
    return 2 * (12 * sy + sx) + 10;
}

// palette4.tif's colormap in the high bytes: red 17i, green 17(15 - i), blue 17((5i) % 16).
Rgba paletteColour(int index)
{
    return {17 * index, 17 * (15 - index), 17 * ((5 * index) % 16), 0};
}

struct RenderCase {
    std::string name;
    std::string sample;
    int image;  // k of image<k>.png, in visit order
    int width, height, channels;
    std::function<Rgba(int x, int y)> pixel;
};

std::ostream& operator<<(std::ostream& os, const RenderCase& c) { return os << c.name; }

std::vector<RenderCase> renderCases()
{
    std::vector<RenderCase> cases = {
        // Visit order: page 1, page 2, then the reduced-resolution image.
        {"MultipageGrey", "multipage.tif", 0, 64, 48, 1,
         [](int x, int y) { return Rgba{3 * x + y}; }},
        {"MultipageRgb", "multipage.tif", 1, 32, 24, 3,
         [](int x, int y) {
             return Rgba{8 * x, 10 * y, (x / 4 + y / 4) % 2 ? 255 : 0};
         }},
        {"MultipageReduced", "multipage.tif", 2, 16, 12, 1,
         [](int x, int y) { return Rgba{12 * x + 4 * y}; }},
        // Big-endian 16-bit grey, shown by its high byte.
        {"Grey16BigEndian", "grey16-be.tif", 0, 32, 24, 1,
         [](int x, int y) { return Rgba{(2000 * x + 37 * y) >> 8}; }},
        {"TiledRgb", "tiled-rgb.tif", 0, 40, 30, 3,
         [](int x, int y) {
             return Rgba{6 * x, 8 * y, (x * y) % 256};
         }},
        {"Palette4", "palette4.tif", 0, 32, 24, 3,
         [](int x, int y) { return paletteColour(x / 4 + 8 * (y / 12)); }},
        // WhiteIsZero bilevel stored with FillOrder 2: black where (x / 4 + y / 3) is odd or on
        // the diagonal, white elsewhere.
        {"BilevelFillOrder2", "bilevel-fill2.tif", 0, 37, 30, 1,
         [](int x, int y) { return Rgba{(x / 4 + y / 3) % 2 == 1 || x == y ? 0 : 255}; }},
        // Separate planes of big-endian 16-bit RGB; planes 1 and 2 come from the raw strips.
        {"Rgb16PlanarBigEndian", "rgb16-planar.tif", 0, 24, 20, 3,
         [](int x, int y) {
             return Rgba{(2500 * x + y) >> 8, (3000 * y + 7 * x) >> 8, (1300 * (x + y) + 85) >> 8};
         }},
        // Compressed with the generator's own encoders.
        {"PackBitsGrey", "packbits-grey.tif", 0, 16, 12, 1,
         [](int x, int) { return Rgba{16 * x}; }},
        {"PackBitsBilevel", "packbits-bilevel.tif", 0, 64, 40, 1,
         [](int x, int y) { return Rgba{((y / 5) % 2 == 0 && x < 40) || x == y + 20 ? 255 : 0}; }},
        {"LzwRgbPredictor", "lzw-rgb-predictor.tif", 0, 48, 32, 3,
         [](int x, int y) {
             const bool inside = (x - 24) * (x - 24) + (y - 16) * (y - 16) < 144;
             return Rgba{5 * x, 7 * y, inside ? 255 : 40};
         }},
        {"LzwGrey16TiledPredictor", "lzw-grey16-tiled.tif", 0, 40, 30, 1,
         [](int x, int y) { return Rgba{(800 * x + 1100 * y) >> 8}; }},
    };
    for (int k = 1; k <= 8; ++k) {
        const bool exchanged = k >= 5;
        cases.push_back({"Orientation" + std::to_string(k), "orientations.tif", k - 1,
                         exchanged ? 8 : 12, exchanged ? 12 : 8, 1,
                         [k](int x, int y) { return Rgba{orientationsValue(k, x, y)}; }});
    }
    return cases;
}

class RenderSampleTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderSampleTest, PngShowsTheGeneratedPattern)
{
    const RenderCase& c = GetParam();
    TempDir dir;
    const hosttest::CommandResult result = render(c.sample, dir);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::string file = "image" + std::to_string(c.image) + ".png";
    EXPECT_NE(result.out.find(file), std::string::npos) << result.out;

    const Png png = decode(dir.file("out/" + file));
    ASSERT_EQ(png.width, c.width);
    ASSERT_EQ(png.height, c.height);
    ASSERT_EQ(png.channels, c.channels);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const Rgba want = c.pixel(x, y);
            for (int ch = 0; ch < c.channels; ++ch) {
                const int got = png.pixels[(size_t(y) * c.width + x) * c.channels + ch];
                if (got != want[ch] && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << ch << ": "
                                  << got << ", expected " << want[ch];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, RenderSampleTest, ::testing::ValuesIn(renderCases()),
                         [](const ::testing::TestParamInfo<RenderCase>& info) {
                             return info.param.name;
                         });

TEST(RenderCommandTest, NamesEachImageOfTheMultipageFile)
{
    TempDir dir;
    const hosttest::CommandResult result = render("multipage.tif", dir);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("image 0 (page 1): 64 x 48 grey"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("image 1 (page 2): 32 x 24 RGB"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("image 2 (page 1, reduced): 16 x 12 grey"), std::string::npos)
        << result.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/image3.png")));
}

// Compression 7 (JPEG): the module names no coding for it; its data starts with a JPEG marker.
TEST(RenderCommandTest, SaysWhyAnImageOfAnUnnamedCodingIsNotRenderedAndExitsWithOne)
{
    TiffBuilder b(ByteOrder::Little);
    b.longs(tag::ImageWidth, {4})
        .longs(tag::ImageLength, {2})
        .shorts(tag::BitsPerSample, {8})
        .shorts(tag::Compression, {7})
        .shorts(tag::PhotometricInterpretation, {1})
        .strips({{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0}});
    TempDir dir;
    const hosttest::CommandResult result = renderPath(save(b.build(), dir), dir);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "image 0 (page 1): not rendered: JPEG data, which is not decoded here\n");
    // Nothing was written: no folder either.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
}

TEST(RenderCommandTest, FileThatDoesNotOpenExitsWithOne)
{
    TempDir dir;
    const hosttest::CommandResult result = render("make_samples.py", dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("not a TIFF"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/image0.png")));
}

// Files built byte by byte for what the samples do not show.

// A tiled bilevel image stored with FillOrder 2: the module hands tiles out as stored, so the
// host puts the bits in order itself. 32 x 16, two 16 x 16 tiles, WhiteIsZero, black where
// x % 3 == 0 or y == 2; each byte holds 8 pixels, the first in its least significant bit.
TEST(RenderBuiltTest, TiledBilevelWithFillOrder2)
{
    auto black = [](int x, int y) { return x % 3 == 0 || y == 2; };
    std::vector<std::vector<uint8_t>> tiles(2);
    for (int t = 0; t < 2; ++t)
        for (int y = 0; y < 16; ++y)
            for (int byte = 0; byte < 2; ++byte) {
                uint8_t b = 0;
                for (int bit = 0; bit < 8; ++bit)
                    if (black(16 * t + 8 * byte + bit, y)) b = static_cast<uint8_t>(b | (1 << bit));
                tiles[t].push_back(b);
            }
    TiffBuilder b(ByteOrder::Big);
    b.longs(tag::ImageWidth, {32})
        .longs(tag::ImageLength, {16})
        .shorts(tag::BitsPerSample, {1})
        .shorts(tag::Compression, {1})
        .shorts(tag::PhotometricInterpretation, {0})
        .shorts(tag::FillOrder, {2})
        .shorts(tag::TileWidth, {16})
        .shorts(tag::TileLength, {16})
        .tiles(tiles);
    TempDir dir;
    const hosttest::CommandResult result = renderPath(save(b.build(), dir), dir);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const Png png = decode(dir.file("out/image0.png"));
    ASSERT_EQ(png.width, 32);
    ASSERT_EQ(png.height, 16);
    ASSERT_EQ(png.channels, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(png.pixels[size_t(y) * 32 + x], black(x, y) ? 0 : 255) << x << ", " << y;
}

// Four pages: one it renders, one it cannot, and two whose stored rows end early, which it
// renders at full size with the missing rows white, saying why; it exits with 1.
TEST(RenderBuiltTest, ReportsEachImageItCannotRenderAndGoesOn)
{
    TiffBuilder b(ByteOrder::Little);
    auto page = [&](uint32_t width, uint32_t length, uint16_t samples, uint16_t photometric) {
        b.longs(tag::NewSubfileType, {2})
            .longs(tag::ImageWidth, {width})
            .longs(tag::ImageLength, {length})
            .shorts(tag::BitsPerSample, std::vector<uint16_t>(samples, 8))
            .shorts(tag::Compression, {1})
            .shorts(tag::PhotometricInterpretation, {photometric})
            .shorts(tag::SamplesPerPixel, {samples});
    };
    // Page 1: 4 x 2 grey, v = 10 (x + 4y).
    page(4, 2, 1, 1);
    b.strips({{0, 10, 20, 30, 40, 50, 60, 70}});
    // Page 2: YCbCr.
    b.directory();
    page(2, 2, 3, 6);
    b.strips({std::vector<uint8_t>(12)});
    // Page 3: separate RGB planes of 4 x 2, the blue strip 3 bytes short: one row of it.
    b.directory();
    page(4, 2, 3, 2);
    b.shorts(tag::PlanarConfiguration, {2});
    b.strips({std::vector<uint8_t>(8, 9), std::vector<uint8_t>(8, 9), std::vector<uint8_t>(5, 9)});
    // Page 4: 8 rows of 4 bytes declared, 4 rows stored, at the very end of the file.
    b.directory();
    page(4, 8, 1, 1);
    b.strips({std::vector<uint8_t>(16, 9)}, false).longs(tag::StripByteCounts, {32});

    TempDir dir;
    const hosttest::CommandResult result = renderPath(save(b.build(), dir), dir);
    ASSERT_EQ(result.status, 1) << result.out << result.err;
    const std::string& out = result.out;
    EXPECT_NE(out.find("image 0 (page 1): 4 x 2 grey"), std::string::npos) << out;
    EXPECT_NE(out.find("image 1 (page 2): not rendered: PhotometricInterpretation 6 (YCbCr)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("image 2 (page 3): 4 x 2 RGB 8-bit -> " + dir.file("out/image2.png") +
                       " (row 1 of 2 white: strip 2: it holds 5 bytes, 8 needed)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("image 3 (page 4): 4 x 8 grey 8-bit -> " + dir.file("out/image3.png") +
                       " (rows 4 to 7 of 8 white: strip 0: row 4 could not be read)"),
              std::string::npos)
        << out;

    EXPECT_EQ(decode(dir.file("out/image0.png")).pixels,
              (std::vector<uint8_t>{0, 10, 20, 30, 40, 50, 60, 70}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/image1.png")));
    const Png partialRgb = decode(dir.file("out/image2.png"));
    std::vector<uint8_t> rgb(12, 9);
    rgb.resize(24, 255);
    EXPECT_EQ(partialRgb.pixels, rgb);
    std::vector<uint8_t> grey(16, 9);
    grey.resize(32, 255);
    EXPECT_EQ(decode(dir.file("out/image3.png")).pixels, grey);
}

}  // namespace
