// `render` over every number of threads: the same lines and the same PNG bytes with 1, 2, 4 and
// the hardware's threads, on single images whose PNG bands (4 KiB here) cross their strips and
// tiles, and on multi-page files (under ThreadSanitizer in the tsan preset).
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

}  // namespace
