// Small TIFF files that between them reach every path a host session takes: pages, a reduced
// image among them, strips and tiles, either byte order, separate planes, bilevel rows stored
// least significant bit first, a palette, texts, compressed data handed out raw, a byte count
// the reader must estimate, and a chain that leads back to its start. The fault-injection and
// concurrency tests run sessions over them, and the fuzzers start from them.
#ifndef TESTS_ROBUST_FIXTURES_H
#define TESTS_ROBUST_FIXTURES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/tiff_builder.h"
#include "tiff/tags.h"

namespace robust {

struct Fixture {
    std::string name;
    std::vector<uint8_t> bytes;
};

// width x length bytes, v = (seed + 7 x + 3 y) mod 256: every row differs from the next.
inline std::vector<uint8_t> pattern(uint32_t width, uint32_t length, uint32_t seed)
{
    std::vector<uint8_t> out(size_t{width} * length);
    for (uint32_t y = 0; y < length; ++y)
        for (uint32_t x = 0; x < width; ++x)
            out[size_t{y} * width + x] = static_cast<uint8_t>(seed + 7 * x + 3 * y);
    return out;
}

// Cuts bytes into strips of rowsPerStrip rows of rowBytes each.
inline std::vector<std::vector<uint8_t>> cut(const std::vector<uint8_t>& bytes, size_t rowBytes,
                                             size_t rowsPerStrip)
{
    std::vector<std::vector<uint8_t>> strips;
    const size_t step = rowBytes * rowsPerStrip;
    for (size_t at = 0; at < bytes.size(); at += step)
        strips.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() +
                                static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + step)));
    return strips;
}

// An 8-bit grey image in strips of rowsPerStrip rows.
inline TiffBuilder& greyImage(TiffBuilder& b, uint32_t subfileType, uint32_t width, uint32_t length,
                              uint32_t rowsPerStrip, uint32_t seed)
{
    b.longs(tag::NewSubfileType, {subfileType});
    b.longs(tag::ImageWidth, {width}).shorts(tag::ImageLength, {static_cast<uint16_t>(length)});
    b.shorts(tag::BitsPerSample, {8}).shorts(tag::Compression, {1});
    b.shorts(tag::PhotometricInterpretation, {1});
    b.longs(tag::RowsPerStrip, {rowsPerStrip});
    b.rationals(tag::XResolution, {{300, 1}}).rationals(tag::YResolution, {{300, 1}});
    b.shorts(tag::ResolutionUnit, {2});
    return b.strips(cut(pattern(width, length, seed), width, rowsPerStrip));
}

// Page 1, its reduced image, page 2, page 3; texts on the pages.
inline std::vector<uint8_t> pagesWithReduced(ByteOrder order)
{
    TiffBuilder b(order);
    greyImage(b, 2, 9, 7, 3, 1).text(tag::Make, "Robust").text(tag::Software, "fixtures");
    greyImage(b.directory(), 1, 3, 2, 2, 2);
    greyImage(b.directory(), 2, 5, 4, 1, 3).text(tag::PageName, "second");
    greyImage(b.directory(), 2, 6, 6, 4, 4).text(tag::DateTime, "2024:01:02 03:04:05");
    return b.build();
}

// 20 x 18 8-bit grey in 16 x 16 tiles (2 x 2), then a second tiled page.
inline std::vector<uint8_t> tiled(ByteOrder order)
{
    TiffBuilder b(order);
    for (int page = 0; page < 2; ++page) {
        if (page == 1) b.directory();
        b.longs(tag::NewSubfileType, {2});
        b.longs(tag::ImageWidth, {20u + 8u * page}).longs(tag::ImageLength, {18});
        b.shorts(tag::BitsPerSample, {8}).shorts(tag::PhotometricInterpretation, {1});
        b.shorts(tag::Orientation, {static_cast<uint16_t>(page == 0 ? 6 : 8)});
        b.longs(tag::TileWidth, {16}).longs(tag::TileLength, {16});
        std::vector<std::vector<uint8_t>> tiles;
        for (int t = 0; t < 4; ++t) tiles.push_back(pattern(16, 16, 40u * t + page));
        b.tiles(tiles);
    }
    return b.build();
}

// 13 x 4 bilevel, FillOrder 2, WhiteIsZero, two strips.
inline std::vector<uint8_t> bilevelLsbFirst()
{
    TiffBuilder b(ByteOrder::Little);
    b.longs(tag::ImageWidth, {13}).longs(tag::ImageLength, {4});
    b.shorts(tag::BitsPerSample, {1}).shorts(tag::Compression, {1});
    b.shorts(tag::PhotometricInterpretation, {0}).shorts(tag::FillOrder, {2});
    b.longs(tag::RowsPerStrip, {2});
    b.strips(cut(pattern(2, 4, 9), 2, 2));
    return b.build();
}

// 4-bit palette, PackBits data handed out raw, a colormap in 8-bit entries.
inline std::vector<uint8_t> palettePackBits()
{
    TiffBuilder b(ByteOrder::Big);
    b.longs(tag::ImageWidth, {8}).longs(tag::ImageLength, {2});
    b.shorts(tag::BitsPerSample, {4}).shorts(tag::Compression, {32773});
    b.shorts(tag::PhotometricInterpretation, {3});
    std::vector<uint16_t> map(48);
    for (uint16_t i = 0; i < 48; ++i) map[i] = static_cast<uint16_t>((i * 17) % 256);
    b.shorts(tag::ColorMap, map);
    b.strips({{3, 0x12, 0x34, 0x56, 0x78, 3, 0x9A, 0xBC, 0xDE, 0xF0}});
    return b.build();
}

// 4 x 3 RGB with separate planes, one strip of 2 rows and one of 1 per plane.
inline std::vector<uint8_t> planarRgb()
{
    TiffBuilder b(ByteOrder::Big);
    b.longs(tag::ImageWidth, {4}).longs(tag::ImageLength, {3});
    b.shorts(tag::BitsPerSample, {8, 8, 8}).shorts(tag::PhotometricInterpretation, {2});
    b.shorts(tag::SamplesPerPixel, {3}).longs(tag::RowsPerStrip, {2});
    b.shorts(tag::PlanarConfiguration, {2});
    std::vector<std::vector<uint8_t>> strips;
    for (uint32_t plane = 0; plane < 3; ++plane)
        for (auto& s : cut(pattern(4, 3, 50 * plane), 4, 2)) strips.push_back(s);
    b.strips(strips);
    return b.build();
}

// LZW with the horizontal predictor, FillOrder 2; the data is handed out raw.
inline std::vector<uint8_t> lzwPredictor()
{
    TiffBuilder b(ByteOrder::Little);
    b.longs(tag::ImageWidth, {6}).longs(tag::ImageLength, {4});
    b.shorts(tag::BitsPerSample, {8}).shorts(tag::Compression, {5});
    b.shorts(tag::PhotometricInterpretation, {1}).shorts(tag::FillOrder, {2});
    b.shorts(tag::Predictor, {2}).longs(tag::RowsPerStrip, {2});
    b.strips({{0x80, 0x01, 0x02, 0x03}, {0x80, 0x04, 0x05}});
    return b.build();
}

// One strip without StripByteCounts: the reader estimates the count from the geometry.
inline std::vector<uint8_t> estimatedCount()
{
    TiffBuilder b(ByteOrder::Big);
    b.longs(tag::ImageWidth, {5}).longs(tag::ImageLength, {3});
    b.shorts(tag::BitsPerSample, {8});
    b.strips({pattern(5, 3, 77)}, false);
    b.shorts(tag::PageNumber, {0, 1}).shorts(tag::HalftoneHints, {10, 240});
    return b.build();
}

// Two untyped directories whose chain leads back to the first.
inline std::vector<uint8_t> cyclicChain()
{
    TiffBuilder b(ByteOrder::Little);
    b.longs(tag::ImageWidth, {4}).longs(tag::ImageLength, {2}).shorts(tag::BitsPerSample, {8});
    b.strips({pattern(4, 2, 5)});
    b.directory().longs(tag::ImageWidth, {2}).longs(tag::ImageLength, {2});
    b.shorts(tag::BitsPerSample, {8}).strips({pattern(2, 2, 6)}).nextDirectory(0);
    return b.build();
}

inline std::vector<Fixture> fixtures()
{
    return {
        {"pages-reduced-le", pagesWithReduced(ByteOrder::Little)},
        {"pages-reduced-be", pagesWithReduced(ByteOrder::Big)},
        {"tiled-le", tiled(ByteOrder::Little)},
        {"tiled-be", tiled(ByteOrder::Big)},
        {"bilevel-lsb-first", bilevelLsbFirst()},
        {"palette-packbits", palettePackBits()},
        {"planar-rgb", planarRgb()},
        {"lzw-predictor", lzwPredictor()},
        {"estimated-count", estimatedCount()},
        {"cyclic-chain", cyclicChain()},
    };
}

// The .tif and .tiff files of a folder, by name; none when the folder is missing.
inline std::vector<Fixture> filesIn(const std::string& folder)
{
    std::vector<Fixture> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".tif" && extension != ".tiff") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.push_back({entry.path().filename().string(),
                         std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
    }
    std::sort(files.begin(), files.end(),
              [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
    return files;
}

// The fixtures, then the files of each folder given.
inline std::vector<Fixture> sessionInputs(const std::vector<std::string>& folders)
{
    std::vector<Fixture> all = fixtures();
    for (const std::string& folder : folders)
        for (Fixture& f : filesIn(folder)) all.push_back(std::move(f));
    return all;
}

}  // namespace robust

#endif
