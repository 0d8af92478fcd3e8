// Real files: each corpus file decoded through the module's blocks equals its reference
// picture exactly, as ../shared/corpus/README.md pairs them.
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "decode_test_util.h"
#include "module_file.h"

using namespace qvdecode;

namespace {

// Decodes TIFF files with decodeFile and compares every sample with a PNG of the same picture read
// by stb_image. Each parameter names the file, its reference, the coding expected and how its
// samples map to 8 bits. The test first checks that the file was read, that the intended decoder
// is chosen and that its blocks are whole. It then checks the dimensions and channels, which must
// agree before the loops may index both pictures with the same coordinates. sampleAt does the
// conversion for one sample at a time.
struct Picture {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};

Picture readPng(const std::string& path)
{
    Picture p;
    int stored = 0;
    // The final 0 keeps the PNG's own channel count, so the test can check it; stb_image delivers
    // 8 bits per channel here.
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &stored, 0);
    // On failure channels stays 0 and pixels empty, and the test's check of the channel count
    // stops it before any pixel is read.
    if (data == nullptr) return p;
    p.channels = stored;
    // The cast comes first so that the whole product is computed in size_t, not int.
    p.pixels.assign(data, data + size_t(p.width) * p.height * stored);
    stbi_image_free(data);
    return p;
}

// How the file's samples become the picture's 8-bit values.
enum class Samples {
    whiteIsZero1,  // 1 bit per pixel, 1 black (PhotometricInterpretation 0)
    eight,         // 8-bit samples as they are
    sixteen,       // 16-bit samples in the file's byte order, written as value x 257
};

struct CorpusCase {
    const char* file;
    const char* reference;
    Coding coding;
    Samples samples;
};
// googletest finds this by argument-dependent lookup and prints the file name instead of the
// struct's raw bytes.
void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.file; }

uint8_t sampleAt(const DecodedFile& f, Samples kind, size_t y, size_t x, size_t s)
{
    const ModuleImage& im = f.image;
    const size_t row = im.imageRowBytes();
    switch (kind) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 of the row, shifted right by 5. A
    // set bit is black, so it gives 0.
    case Samples::whiteIsZero1: return ((f.picture[y * row + x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
    case Samples::eight: return f.picture[y * row + x * im.samples + s];
    case Samples::sixteen: {
        // Two bytes per sample: with 3 samples per pixel, x = 2 and s = 1 start at byte 14 of the
        // row.
        const uint8_t* p = &f.picture[y * row + (x * im.samples + s) * 2];
        const unsigned v = im.format.bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
        // Multiplying by 257 repeats the byte, so 0xAB is stored as 0xABAB. A remainder means the
        // value was not made that way, and the division would hide it.
        EXPECT_EQ(v % 257, 0u);
        return static_cast<uint8_t>(v / 257);
    }
    }
    return 0;
}

class CorpusFiles : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusFiles, EqualTheReferencePicture)
{
    const CorpusCase& c = GetParam();
    const DecodedFile f = decodeFile(std::string(QV_CORPUS_DIR) + "/go-image/" + c.file);
    ASSERT_EQ(f.error, "");
    // The first block is read next, so there must be one.
    ASSERT_FALSE(f.image.blocks.empty());
    const InputBytes first{f.image.blocks[0].data(), f.image.blocks[0].size()};
    // The block's first bytes are needed as well as the format, because Deflate has no compression
    // text and is recognised by its zlib header.
    EXPECT_EQ(codingOf(f.image.format, first), c.coding);
    // EXPECT lets the loop go on, so each damaged block is reported with its index.
    for (size_t i = 0; i < f.results.size(); ++i)
        EXPECT_TRUE(f.results[i].whole())
            << "block " << i << ": " << ::testing::PrintToString(f.results[i].result);

    const Picture ref = readPng(std::string(QV_CORPUS_DIR) + "/go-image-references/" + c.reference);
    ASSERT_EQ(uint32_t(ref.width), f.image.width);
    ASSERT_EQ(uint32_t(ref.height), f.image.length);
    // Bilevel pictures need a one-channel reference and the others three; an alpha channel would
    // fail the next check.
    const size_t samples = c.samples == Samples::whiteIsZero1 ? 1 : 3;
    ASSERT_EQ(size_t(ref.channels), samples);
    // Differences are counted and reported once, since a check per sample could print a failure
    // for each pixel.
    size_t differences = 0;
    // The reference has no row padding: at width 10 with 3 samples, y = 1, x = 2, s = 1 is
    // pixels[37].
    for (size_t y = 0; y < f.image.length; ++y)
        for (size_t x = 0; x < f.image.width; ++x)
            for (size_t s = 0; s < samples; ++s)
                differences += sampleAt(f, c.samples, y, x, s) !=
                               ref.pixels[(y * ref.width + x) * samples + s];
    EXPECT_EQ(differences, 0u);
}

// Files that share a reference hold the same picture in different codings, layouts or sample
// sizes, so all must give equal samples.
INSTANTIATE_TEST_SUITE_P(
    All, CorpusFiles,
    ::testing::Values(
        CorpusCase{"bw-packbits.tiff", "bw-gopher.png", Coding::packBits, Samples::whiteIsZero1},
        CorpusCase{"bw-deflate.tiff", "bw-gopher.png", Coding::deflate, Samples::whiteIsZero1},
        CorpusCase{"bw-uncompressed.tiff", "bw-gopher.png", Coding::none, Samples::whiteIsZero1},
        CorpusCase{"bw-gopher_ccittGroup3.tiff", "bw-gopher.png", Coding::t4,
                   Samples::whiteIsZero1},
        CorpusCase{"bw-gopher_ccittGroup4.tiff", "bw-gopher.png", Coding::t6,
                   Samples::whiteIsZero1},
        CorpusCase{"blue-purple-pink.lzwcompressed.tiff", "blue-purple-pink.png", Coding::lzw,
                   Samples::eight},
        CorpusCase{"video-001.tiff", "video-001.png", Coding::deflate, Samples::eight},
        CorpusCase{"video-001-strip-64.tiff", "video-001.png", Coding::deflate, Samples::eight},
        CorpusCase{"video-001-tile-64x64.tiff", "video-001.png", Coding::deflate, Samples::eight},
        CorpusCase{"video-001-16bit.tiff", "video-001.png", Coding::deflate, Samples::sixteen},
        CorpusCase{"video-001-uncompressed.tiff", "video-001.png", Coding::none, Samples::eight}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores and must be unique:
        // video-001-strip-64.tiff becomes video_001_strip_64.
        std::string name = info.param.file;
        name = name.substr(0, name.find(".tif"));
        for (char& ch : name)
            if (ch == '-' || ch == '.') ch = '_';
        return name;
    });

}  // namespace
