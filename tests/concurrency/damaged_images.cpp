/*
 * Builds TIFF files in memory whose compressed blocks are broken in chosen ways. Each block starts
 * as generated samples, is coded through a cache shared by the whole process, and is copied into
 * the image's own list. Damage is then applied to that copy, and the byte counts are taken
 * afterwards, so the directory describes the damaged blocks.
 */
#include "concurrency/damaged_images.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "support/encoders/lzw_encoder.h"
#include "support/tiff_builder.h"
#include "tiff/tags.h"

namespace {

// Rounds up: 1300 rows in strips of 4 give 1303 / 4 = 325. b must not be 0, and a + b - 1 must fit
// in 32 bits.
uint32_t ceilDiv(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

// Slow ramps with a little noise: they compress, LZW and Deflate (with Huffman codes, not into
// stored blocks that damage could not make corrupt), and no two blocks are alike.
std::vector<uint8_t> samples(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    // Taken before the loop, which overwrites seed with each step of the noise.
    const uint32_t start = seed * 3;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(i / 7 + start + (seed >> 30));
    }
    return bytes;
}

std::vector<uint8_t> encode(uint16_t compression, const std::vector<uint8_t>& data)
{
    // Any value other than 5 gives a zlib stream, whatever the Compression tag will say.
    if (compression == 5) return encodeLzw(data.data(), data.size());
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
        throw std::runtime_error("zlib could not compress a test block");
    // compress2 has set size to the bytes really used. Without the trim, damage would halve the
    // spare room too and flip a padding byte instead of the checksum.
    out.resize(size);
    return out;
}

// The block of samples(bytes, seed), coded once in the process and kept: the LZW encoder clears
// a table of 2 MiB for each block, which is slow under ThreadSanitizer, and the tests' images
// share most of their blocks. Called from one thread.
const std::vector<uint8_t>& coded(uint16_t compression, size_t bytes, uint32_t seed)
{
    static std::map<std::tuple<uint16_t, size_t, uint32_t>, std::vector<uint8_t>> blocks;
    // An unknown key inserts an empty vector, so empty means not coded yet. Later insertions into
    // the map leave the returned reference valid.
    std::vector<uint8_t>& block = blocks[{compression, bytes, seed}];
    if (block.empty()) block = encode(compression, samples(bytes, seed));
    return block;
}

void damage(std::vector<uint8_t>& block, Damage how)
{
    const size_t half = block.size() / 2;
    switch (how) {
    case Damage::corruptTail: std::fill(block.begin() + half, block.end(), 0xFF); break;
    case Damage::garbage: block.assign(40, 0xFF); break;
    case Damage::cut: block.resize(half); break;
    case Damage::noBytes: block.clear(); break;
    // A zlib stream ends with its Adler-32, so the compressed data before it stays intact. The
    // block must not be empty.
    case Damage::checksum: block.back() ^= 0x01; break;
    case Damage::tooLong: break;  // the byte count tells it
    }
}

}  // namespace

size_t blockCount(const BigImage& image)
{
    const size_t planes = image.planar == 2 ? image.channels : 1;
    if (image.tile != 0)
        return planes * ceilDiv(image.width, image.tile) * ceilDiv(image.length, image.tile);
    return planes * ceilDiv(image.length, image.rowsPerStrip);
}

std::vector<uint8_t> bigImageFile(const BigImage& image)
{
    const size_t blockSamples = image.planar == 2 ? 1 : image.channels;
    // Worked out for tiled images too, so rowsPerStrip must not be 0 even there.
    const size_t planeStrips = ceilDiv(image.length, image.rowsPerStrip);
    std::vector<std::vector<uint8_t>> blocks;
    for (size_t k = 0; k < blockCount(image); ++k) {
        // Edge tiles are stored at full size, unlike a short last strip.
        size_t bytes = size_t{image.tile} * image.tile * blockSamples;
        if (image.tile == 0) {
            // The strip's number restarts in each plane. With 10 rows in strips of 4, block 5 is
            // strip 2 of the second plane: top is 8 and 2 rows remain.
            const size_t top = (k % planeStrips) * image.rowsPerStrip;
            bytes = image.width * blockSamples *
                    std::min<size_t>(image.rowsPerStrip, image.length - top);
        }
        blocks.push_back(coded(image.compression, bytes, static_cast<uint32_t>(k + 1)));
    }
    std::vector<uint32_t> counts;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const auto found = image.damaged.find(k);
        if (found != image.damaged.end()) damage(blocks[k], found->second);
        const bool tooLong = found != image.damaged.end() && found->second == Damage::tooLong;
        // A tooLong block keeps its bytes and only claims 1073741824 of them.
        counts.push_back(tooLong ? 1u << 30 : static_cast<uint32_t>(blocks[k].size()));
    }

    TiffBuilder b(ByteOrder::Little);
    b.longs(tag::ImageWidth, {image.width})
        .longs(tag::ImageLength, {image.length})
        .shorts(tag::BitsPerSample, std::vector<uint16_t>(image.channels, 8))
        .shorts(tag::Compression, {image.compression})
        .shorts(tag::PhotometricInterpretation,
                {static_cast<uint16_t>(image.channels == 3 ? 2 : 1)})
        .shorts(tag::Orientation, {image.orientation})
        .shorts(tag::SamplesPerPixel, {image.channels})
        .shorts(tag::PlanarConfiguration, {image.planar});
    if (image.tile != 0) {
        b.longs(tag::TileWidth, {image.tile}).longs(tag::TileLength, {image.tile});
        b.tiles(blocks, false).longs(tag::TileByteCounts, counts);
    } else {
        b.longs(tag::RowsPerStrip, {image.rowsPerStrip});
        b.strips(blocks, false).longs(tag::StripByteCounts, counts);
    }
    return b.build();
}
