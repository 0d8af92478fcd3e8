/*
 * Builds synthetic TIFF files in memory and keeps each one in a function-local static, so a
 * benchmark pays for construction only on the first request for a given set of arguments. The two
 * large images share finish, which records where their blocks lie; the two small-file functions
 * return bare bytes. Pixel data comes from blockData throughout. The caches are filled without a
 * lock, so first requests must not overlap between threads, and the returned references stay valid
 * as further files are added.
 */
#include "bench_files.h"

#include <map>
#include <memory>
#include <tuple>

#include "tiff/tags.h"

namespace {

constexpr uint32_t BLOCK_BYTES = 64 * 1024;
constexpr uint32_t BLOCKS = 1600;  // 1600 x 64 KiB = 100 MiB

// Block k's bytes: a pattern that differs from block to block and from byte to byte.
std::vector<uint8_t> blockData(uint32_t k, uint32_t size)
{
    std::vector<uint8_t> data(size);
    // i * 7 alone repeats every 256 bytes, so i >> 9 shifts the pattern every 512. The cast keeps
    // the low 8 bits: k = 1, i = 512 gives 3584 + 13 + 1 = 3598, stored as 14.
    for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + k * 13 + (i >> 9));
    return data;
}

ImageFile finish(const TiffBuilder& b, ImageFile image)
{
    image.bytes = b.build();
    // Relies on the builder holding exactly BLOCKS blocks of BLOCK_BYTES each, as both callers
    // arrange.
    for (uint32_t k = 0; k < BLOCKS; ++k) image.blockOffsets.push_back(b.blockOffset(0, k));
    image.blockBytes = BLOCK_BYTES;
    image.imageBytes = uint64_t{BLOCKS} * BLOCK_BYTES;
    return image;
}

}  // namespace

const ImageFile& stripImage(uint32_t rowBytes)
{
    static std::map<uint32_t, std::unique_ptr<ImageFile>> built;
    std::unique_ptr<ImageFile>& slot = built[rowBytes];
    if (slot) return *slot;
    // rowBytes must be nonzero and divide 65536, or the strips would not hold whole rows. For 1024
    // this gives 64 rows per strip and 102400 rows, too many for a 16-bit ImageLength, hence
    // longs.
    const uint32_t rowsPerStrip = BLOCK_BYTES / rowBytes;
    const uint32_t rows = rowsPerStrip * BLOCKS;
    TiffBuilder b(ByteOrder::Little);
    b.longs(tag::ImageWidth, {rowBytes}).longs(tag::ImageLength, {rows});
    b.shorts(tag::BitsPerSample, {8}).shorts(tag::Compression, {1});
    b.shorts(tag::PhotometricInterpretation, {1});
    std::vector<std::vector<uint8_t>> strips;
    for (uint32_t k = 0; k < BLOCKS; ++k) strips.push_back(blockData(k, BLOCK_BYTES));
    // Entries in ascending tag order, as TIFF 6.0 asks: StripOffsets, RowsPerStrip, then
    // StripByteCounts.
    b.strips(strips, false).longs(tag::RowsPerStrip, {rowsPerStrip});
    // Each count is 65536, one more than a 16-bit entry can hold.
    b.longs(tag::StripByteCounts, std::vector<uint32_t>(BLOCKS, BLOCK_BYTES));
    ImageFile image;
    image.rowBytes = rowBytes;
    image.rows = rows;
    slot = std::make_unique<ImageFile>(finish(b, std::move(image)));
    return *slot;
}

const ImageFile& tileImage()
{
    static std::unique_ptr<ImageFile> built;
    if (built) return *built;
    TiffBuilder b(ByteOrder::Little);
    b.longs(tag::ImageWidth, {10240}).longs(tag::ImageLength, {10240});
    b.shorts(tag::BitsPerSample, {8}).shorts(tag::Compression, {1});
    b.shorts(tag::PhotometricInterpretation, {1});
    // These numbers must agree with the constants above: 10240 / 256 = 40 tiles each way makes
    // 1600, and 256 x 256 one-byte samples make 64 KiB.
    b.shorts(tag::TileWidth, {256}).shorts(tag::TileLength, {256});
    std::vector<std::vector<uint8_t>> tiles;
    for (uint32_t k = 0; k < BLOCKS; ++k) tiles.push_back(blockData(k, BLOCK_BYTES));
    b.tiles(tiles);
    built = std::make_unique<ImageFile>(finish(b, ImageFile{}));
    return *built;
}

const std::vector<uint8_t>& typicalFile(ByteOrder order, bool palette)
{
    static std::map<std::pair<ByteOrder, bool>, std::vector<uint8_t>> built;
    std::vector<uint8_t>& bytes = built[{order, palette}];
    // An empty vector marks a file not built yet; a finished one has at least its header.
    if (!bytes.empty()) return bytes;
    constexpr uint32_t width = 640, length = 480, rowsPerStrip = 16;
    const uint32_t samples = palette ? 1 : 3;
    TiffBuilder b(order);
    b.longs(tag::NewSubfileType, {0});
    b.shorts(tag::ImageWidth, {width}).shorts(tag::ImageLength, {length});
    if (palette) {
        b.shorts(tag::BitsPerSample, {8});
    } else {
        b.shorts(tag::BitsPerSample, {8, 8, 8});
    }
    b.shorts(tag::Compression, {1})
        .shorts(tag::PhotometricInterpretation, {uint16_t(palette ? 3 : 2)});
    b.shorts(tag::FillOrder, {1});
    b.text(tag::DocumentName, "scan-0001.tif");
    b.text(tag::ImageDescription, "A typical single page, scanned at 300 dpi");
    b.text(tag::Make, "Scanner Maker").text(tag::Model, "Model 42");
    std::vector<std::vector<uint8_t>> strips;
    // RGB gives 640 * 3 * 16 = 30720 bytes, palette 10240. The loop below needs length to be a
    // multiple of rowsPerStrip, as a shorter last strip would be dropped.
    const uint32_t stripBytes = width * samples * rowsPerStrip;
    for (uint32_t k = 0; k < length / rowsPerStrip; ++k) strips.push_back(blockData(k, stripBytes));
    b.strips(strips, false);  // StripOffsets here, StripByteCounts below: ascending tags
    b.shorts(tag::Orientation, {1}).shorts(tag::SamplesPerPixel, {uint16_t(samples)});
    b.shorts(tag::RowsPerStrip, {rowsPerStrip});
    b.longs(tag::StripByteCounts, std::vector<uint32_t>(strips.size(), stripBytes));
    b.rationals(tag::XResolution, {{300, 1}}).rationals(tag::YResolution, {{300, 1}});
    b.shorts(tag::PlanarConfiguration, {1}).shorts(tag::ResolutionUnit, {2});
    b.text(tag::Software, "bench").text(tag::DateTime, "2026:12:22 12:00:00");
    b.text(tag::Artist, "The project");
    if (palette) {
        // The map holds 768 entries: 256 reds, then the greens, then the blues. Index 200 gets
        // 200, 400 & 0xFF = 144 and 600 & 0xFF = 88.
        std::vector<uint16_t> map;
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t i = 0; i < 256; ++i)
                map.push_back(static_cast<uint16_t>((i * (c + 1)) & 0xFF));
        b.shorts(tag::ColorMap, map);  // 8-bit entries: answered widened to 16 bits
    }
    bytes = b.build();
    return bytes;
}

const std::vector<uint8_t>& pagesFile(uint32_t pages, bool reducedLast)
{
    static std::map<std::pair<uint32_t, bool>, std::vector<uint8_t>> built;
    std::vector<uint8_t>& bytes = built[{pages, reducedLast}];
    if (!bytes.empty()) return bytes;
    TiffBuilder b(ByteOrder::Little);
    auto page = [&](uint32_t subfileType, uint16_t width, uint32_t k) {
        b.longs(tag::NewSubfileType, {subfileType});
        b.shorts(tag::ImageWidth, {width}).shorts(tag::ImageLength, {64});
        b.shorts(tag::BitsPerSample, {1}).shorts(tag::Compression, {4});
        b.shorts(tag::PhotometricInterpretation, {0});
        // These 24 bytes are the plain pattern, not the output of a fax encoder, so the pages suit
        // reading tags rather than decoding pixels.
        b.strips({blockData(k, 24)});
    };
    for (uint32_t k = 0; k < pages; ++k) {
        // The first page goes into the directory the builder starts with; only later ones open
        // their own.
        if (k > 0) b.directory();
        page(2, 1728, k);
    }
    if (reducedLast) {
        b.directory();
        // Passing pages as k continues the numbering: after pages 0, 1 and 2, the reduced image
        // uses pattern 3.
        page(1, 216, pages);
    }
    bytes = b.build();
    return bytes;
}
