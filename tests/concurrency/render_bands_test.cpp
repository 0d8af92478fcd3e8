// `render` over every number of threads: the same lines and the same PNG bytes with 1, 2, 4 and
// the hardware's threads, on single images whose PNG bands (4 KiB here) cross their strips and
// tiles, on big single images with damaged blocks, and on multi-page files (under
// ThreadSanitizer in the tsan preset).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/damaged_images.h"
#include "host/render/render.h"
#include "host/session/buffer_stream.h"
#include "support/memory_sinks.h"
#include "support/module_exports.h"
#include "support/tiff_builder.h"
#include "tiff/tags.h"

namespace {

LoadedModule& module()
{
    static const std::unique_ptr<LoadedModule> linked =
        LoadedModule::linked(moduleIdentify, newQvFileAnalyzer);
    return *linked;
}

struct Rendered {
    RunOutcome outcome;
    std::string lines;
    std::map<std::string, std::vector<uint8_t>> files;
};

Rendered render(const std::vector<uint8_t>& file, int jobs)
{
    BufferStream stream(file.data(), file.size());
    RenderOptions options;
    options.jobs = jobs;
    options.pngBandBytes = 4096;
    options.bandBytes = 4096;  // small images of many bands in flight
    options.openStream = [&]() -> std::shared_ptr<QvStream> {
        return std::make_shared<BufferStream>(file.data(), file.size());
    };
    WrittenFiles written;
    options.createSink = [&](const std::string& path, std::string&) -> std::unique_ptr<ByteSink> {
        return std::make_unique<MemorySink>(written, path);
    };
    std::ostringstream lines;
    std::string error;
    Rendered run;
    run.outcome = renderFile(module(), stream, "out", options, lines, error);
    run.lines = lines.str() + error;
    run.files = std::move(written.files);
    return run;
}

// Samples that compress to something, but not to nothing.
std::vector<uint8_t> samples(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i / 5 + ((seed = seed * 1103515245u + 12345u) >> 29));
    return bytes;
}

// One 8-bit page, uncompressed, in strips of rowsPerStrip rows or in tiles of tile x tile.
void page(TiffBuilder& b, uint32_t width, uint32_t length, uint16_t channels, uint32_t rowsPerStrip,
          uint32_t tile, uint16_t orientation)
{
    b.longs(tag::ImageWidth, {width})
        .longs(tag::ImageLength, {length})
        .shorts(tag::BitsPerSample, std::vector<uint16_t>(channels, 8))
        .shorts(tag::Compression, {1})
        .shorts(tag::PhotometricInterpretation, {static_cast<uint16_t>(channels == 3 ? 2 : 1)})
        .shorts(tag::SamplesPerPixel, {channels})
        .shorts(tag::Orientation, {orientation});
    std::vector<std::vector<uint8_t>> blocks;
    if (tile != 0) {
        const uint32_t across = (width + tile - 1) / tile, down = (length + tile - 1) / tile;
        for (uint32_t k = 0; k < across * down; ++k)
            blocks.push_back(samples(size_t{tile} * tile * channels, k + 1));
        b.longs(tag::TileWidth, {tile}).longs(tag::TileLength, {tile}).tiles(blocks);
    } else {
        for (uint32_t top = 0; top < length; top += rowsPerStrip)
            blocks.push_back(
                samples(size_t{width} * channels * std::min(rowsPerStrip, length - top), top + 1));
        b.longs(tag::RowsPerStrip, {rowsPerStrip}).strips(blocks);
    }
}

std::vector<uint8_t> onePage(uint32_t width, uint32_t length, uint16_t channels,
                             uint32_t rowsPerStrip, uint32_t tile, uint16_t orientation = 1)
{
    TiffBuilder b(ByteOrder::Little);
    page(b, width, length, channels, rowsPerStrip, tile, orientation);
    return b.build();
}

std::vector<uint8_t> sampleFile(const char* name)
{
    std::ifstream in(std::string(QV_SAMPLES_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> manyPages()
{
    TiffBuilder b(ByteOrder::Little);
    for (uint32_t k = 0; k < 7; ++k) {
        if (k > 0) b.directory();
        page(b, 150 + 40 * k, 90 + 30 * k, k % 2 ? 3 : 1, 5 + k, k == 3 ? 32 : 0, 1 + k % 8);
    }
    return b.build();
}

TEST(ConcurrencyRenderBands, EveryNumberOfThreadsWritesTheSameBytes)
{
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        // Rows of 901 bytes, 4 to a band, in strips of 7 rows.
        {"RgbStrips", onePage(300, 210, 3, 7, 0)},
        // Rows of 251 bytes, 16 to a band, tiles of 48 rows, the last tiles cut.
        {"GreyTiles", onePage(250, 190, 1, 0, 48)},
        // Turned: the whole picture first, then its bands.
        {"RgbTurned", onePage(300, 210, 3, 7, 0, 6)},
        {"ManyPages", manyPages()},
        {"MultipageSample", sampleFile("multipage.tif")},
    };
    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const auto& c : cases) {
        const Rendered one = render(c.file, 1);
        ASSERT_EQ(exitStatus(one.outcome), 0) << c.name << ": " << one.lines;
        ASSERT_FALSE(one.files.empty()) << c.name;
        for (const int jobs : {2, 4, hardware}) {
            const Rendered many = render(c.file, jobs);
            EXPECT_EQ(many.lines, one.lines) << c.name << ", " << jobs << " threads";
            EXPECT_TRUE(many.files == one.files) << c.name << ", " << jobs << " threads";
        }
    }
    // The big pictures are many bands, each its own chunk.
    const Rendered big = render(onePage(300, 210, 3, 7, 0), 1);
    const std::vector<uint8_t>& png = big.files.begin()->second;
    const std::string text(png.begin(), png.end());
    size_t chunks = 0;
    for (size_t at = text.find("IDAT"); at != std::string::npos; at = text.find("IDAT", at + 4))
        ++chunks;
    EXPECT_GE(chunks, 50u);
}

BigImage damagedStrips(std::map<size_t, Damage> damaged, uint16_t compression = 5)
{
    BigImage image;
    image.compression = compression;
    image.damaged = std::move(damaged);
    return image;
}

// Each of the 325 strips of a default BigImage garbage.
std::map<size_t, Damage> everyStrip()
{
    std::map<size_t, Damage> damaged;
    for (size_t k = 0; k < blockCount(BigImage()); ++k) damaged[k] = Damage::garbage;
    return damaged;
}

// Hundreds of blocks, so that many are decoded at once, with damage in the middle, at the ends,
// of each kind, across planes and tiles, in pictures that stream and in pictures gathered whole.
TEST(ConcurrencyRenderBands, DamagedBlocksCostTheSameOnEveryNumberOfThreads)
{
    struct Case {
        const char* name;
        BigImage image;
        const char* says;  // what the line must say of the loss
    };
    std::vector<Case> cases = {
        // 325 strips of 4 rows.
        {"CorruptStrip", damagedStrips({{162, Damage::corruptTail}}),
         "rows 650 to 651 of 1300 white: strip 162: the LZW data is corrupt at row 650"},
        {"CutStrip", damagedStrips({{100, Damage::cut}}),
         "rows 402 to 403 of 1300 white: strip 100: the LZW data ends before row 402"},
        {"StripLongerThanTheFile", damagedStrips({{200, Damage::tooLong}}),
         "rows 800 to 803 of 1300 white: strip 200: it claims more bytes than the file holds"},
        {"StripWithNoBytes", damagedStrips({{150, Damage::noBytes}}),
         "rows 600 to 603 of 1300 white: strip 150: no bytes are stored for it"},
        {"FirstStripLost", damagedStrips({{0, Damage::garbage}}),
         "rows 0 to 3 of 1300 white: strip 0: the LZW data is corrupt at row 0"},
        {"LastStripLost", damagedStrips({{324, Damage::garbage}}),
         "rows 1296 to 1299 of 1300 white: strip 324: the LZW data is corrupt at row 1296"},
        {"SixStripsLost",
         damagedStrips({{30, Damage::garbage},
                        {31, Damage::cut},
                        {90, Damage::garbage},
                        {150, Damage::tooLong},
                        {210, Damage::garbage},
                        {270, Damage::noBytes},
                        {320, Damage::corruptTail}}),
         "rows 120 to 123, 126 to 127, 360 to 363, 600 to 603 and 3 more of 1300 white: strip "
         "30: the LZW data is corrupt at row 120"},
        {"EveryStripLost", damagedStrips(everyStrip()),
         "not rendered: strip 0: the LZW data is corrupt at row 0"},
        // Deflate, which the module names no coding for: each block's data tells it.
        {"DeflateChecksums", damagedStrips({{40, Damage::checksum}, {7, Damage::checksum}}, 8),
         "the Deflate checksums of strips 7, 40 do not match; their rows may be wrong"},
        {"FirstStripNoZlibStream", damagedStrips({{0, Damage::garbage}}, 8),
         "rows 0 to 3 of 1300 white: strip 0: the Deflate data is corrupt at row 0 (not a zlib "
         "stream)"},
        {"MiddleStripNoZlibStream", damagedStrips({{170, Damage::garbage}}, 8),
         "rows 680 to 683 of 1300 white: strip 170: the compressed data is not decoded from row "
         "680: a coding the module does not name, and no zlib stream"},
        {"NoStripAZlibStream", damagedStrips(everyStrip(), 8),
         "not rendered: the module does not name this coding, and it is not Deflate"},
    };
    {
        // 20 x 30 tiles of 16 x 16, three of a row of them damaged: the first fault is the
        // leftmost of those that lose the row of tiles' first row.
        BigImage image;
        image.width = 320;
        image.length = 480;
        image.tile = 16;
        image.damaged = {{14 * 20 + 4, Damage::corruptTail},
                         {14 * 20 + 12, Damage::garbage},
                         {14 * 20 + 8, Damage::garbage}};
        cases.push_back({"CorruptTiles", image,
                         "rows 224 to 239 of 480 white: tile 288: the LZW data is corrupt at row "
                         "224"});
    }
    {
        // RGB in three planes of 110 strips: the first fault in row order is the third plane's.
        BigImage image;
        image.length = 440;
        image.channels = 3;
        image.planar = 2;
        image.damaged = {{110 + 55, Damage::cut}, {220 + 55, Damage::garbage}};
        cases.push_back({"PlaneStrips", image,
                         "rows 220 to 223 of 440 white: strip 275: the LZW data is corrupt at row "
                         "220"});
    }
    for (const uint16_t orientation : {6, 4}) {
        // Gathered whole, then turned or mirrored top to bottom.
        BigImage image = damagedStrips({{120, Damage::corruptTail}, {121, Damage::tooLong}});
        image.orientation = orientation;
        cases.push_back({orientation == 6 ? "Turned" : "UpsideDown", image,
                         "rows 482 to 487 of 1300 white: strip 120: the LZW data is corrupt at row "
                         "482"});
    }
    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = bigImageFile(c.image);
        const Rendered one = render(file, 1);
        ASSERT_EQ(exitStatus(one.outcome), 1) << c.name << ": " << one.lines;
        EXPECT_NE(one.lines.find(c.says), std::string::npos) << c.name << ": " << one.lines;
        const bool rendered = one.lines.find("not rendered") == std::string::npos;
        EXPECT_EQ(one.files.size(), rendered ? 1u : 0u) << c.name;
        for (const int jobs : {2, 4, hardware}) {
            const Rendered many = render(file, jobs);
            EXPECT_TRUE(many.outcome == one.outcome) << c.name << ", " << jobs << " threads";
            EXPECT_EQ(many.lines, one.lines) << c.name << ", " << jobs << " threads";
            EXPECT_TRUE(many.files == one.files) << c.name << ", " << jobs << " threads";
        }
    }
}

}  // namespace
