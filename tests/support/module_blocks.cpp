/*
 * Pulls an image out of a reader by asking for its tags and raw blocks, then decodes those blocks
 * into one contiguous picture. Reading comes first and fills in the geometry, the decoder's format
 * and the stored bytes; decoding needs only that result and no longer touches the reader. Both
 * steps number blocks alike: left to right, top to bottom, one plane after another.
 */
#include "module_blocks.h"

#include <cstring>

namespace {

// Tags and host keys the host asks.
constexpr uint32_t IMAGE_WIDTH = 256, IMAGE_LENGTH = 257, BITS_PER_SAMPLE = 258, COMPRESSION = 259,
                   SAMPLES_PER_PIXEL = 277, ROWS_PER_STRIP = 278, BYTE_COUNTS = 279,
                   PLANAR_CONFIGURATION = 284, GROUP3_OPTIONS = 292, GROUP4_OPTIONS = 293,
                   PREDICTOR = 317, TILE_WIDTH = 322, TILE_LENGTH = 323;

// Empties the slot first, so nothing from an earlier question can pass for this answer; any return
// but 1 counts as no answer.
bool ask(QvImageReader& reader, uint32_t key, QvInfoSlot& slot)
{
    slot = QvInfoSlot{};
    return reader.getInfo(key, &slot) == 1;
}

uint32_t integerOr(QvImageReader& reader, uint32_t key, uint32_t fallback)
{
    QvInfoSlot slot;
    return ask(reader, key, slot) ? slot.integer : fallback;
}

}  // namespace

size_t ModuleImage::blockRowBytes() const
{
    const uint64_t samplesInBlock = planar ? 1 : samples;
    // Rows are padded to whole bytes: 13 one-bit pixels take (13 + 7) / 8 = 2 bytes.
    return static_cast<size_t>((uint64_t{blockWidth} * samplesInBlock * bits + 7) / 8);
}

size_t ModuleImage::imageRowBytes() const
{
    const uint64_t samplesInBlock = planar ? 1 : samples;
    return static_cast<size_t>((uint64_t{width} * samplesInBlock * bits + 7) / 8);
}

bool readModuleImage(QvImageReader& reader, bool bigEndian, ModuleImage& image, std::string& error)
{
    image = ModuleImage{};
    image.width = integerOr(reader, IMAGE_WIDTH, 0);
    image.length = integerOr(reader, IMAGE_LENGTH, 0);
    image.samples = integerOr(reader, SAMPLES_PER_PIXEL, 1);
    image.bits = integerOr(reader, BITS_PER_SAMPLE, 1);
    image.planar = integerOr(reader, PLANAR_CONFIGURATION, 1) == 2;
    // Without an answer the image is taken as stored in strips.
    image.tiled = integerOr(reader, QV_KEY_STORED_IN_STRIPS, 1) == 0;
    if (image.tiled) {
        image.blockWidth = integerOr(reader, TILE_WIDTH, 0);
        image.blockLength = integerOr(reader, TILE_LENGTH, 0);
    } else {
        image.blockWidth = image.width;
        // A missing or zero RowsPerStrip makes the whole image one strip.
        image.blockLength = integerOr(reader, ROWS_PER_STRIP, image.length);
        if (image.blockLength == 0) image.blockLength = image.length;
    }
    if (image.width == 0 || image.length == 0 || image.blockWidth == 0 || image.blockLength == 0) {
        error = "no picture: a width, length or block size is 0 or missing";
        return false;
    }
    QvInfoSlot slot;
    image.hasCompressionText = ask(reader, COMPRESSION, slot) && slot.pointer != nullptr;
    if (image.hasCompressionText) image.compressionText = static_cast<const char*>(slot.pointer);

    qvdecode::BlockFormat& f = image.format;
    // Points into image's own string, so a copied ModuleImage has a format that still refers to
    // the text of the one it came from.
    f.compressionText = image.hasCompressionText ? image.compressionText.c_str() : nullptr;
    // Here the return value itself is the answer; the slot isn't looked at.
    f.compressed = reader.getInfo(QV_KEY_IS_COMPRESSED, &slot) == 1;
    f.width = image.blockWidth;
    f.samplesPerPixel = image.planar ? 1 : image.samples;
    f.bitsPerSample = image.bits;
    f.predictor = integerOr(reader, PREDICTOR, 1);
    f.group3Options = integerOr(reader, GROUP3_OPTIONS, 0);
    f.group4Options = integerOr(reader, GROUP4_OPTIONS, 0);
    f.bigEndian = bigEndian;

    // Rounded up so partial blocks at the right and bottom count: 20 x 18 in 16 x 16 tiles gives 2
    // across, 2 down, 4 blocks per plane.
    const uint64_t across = (uint64_t{image.width} + image.blockWidth - 1) / image.blockWidth;
    const uint64_t down = (uint64_t{image.length} + image.blockLength - 1) / image.blockLength;
    const uint64_t count = across * down * image.planes();
    if (!ask(reader, BYTE_COUNTS, slot) || slot.pointer == nullptr) {
        error = "no block byte counts";
        return false;
    }
    const uint32_t* counts = static_cast<const uint32_t*>(slot.pointer);
    // Held over all the block reads; each way out below must release once to keep the two
    // balanced.
    reader.hold();
    for (uint64_t i = 0; i < count; ++i) {
        std::vector<uint8_t> block(counts[i]);
        // On failure the blocks already read stay in image, so its contents are of use only after
        // a true return.
        if (reader.readRawBlock(static_cast<uint32_t>(i), block.data()) != 1) {
            reader.release();
            error = "readRawBlock failed on block " + std::to_string(i);
            return false;
        }
        image.blocks.push_back(std::move(block));
    }
    reader.release();
    return true;
}

std::vector<BlockResult> decodeModuleImage(const ModuleImage& image, std::vector<uint8_t>& picture)
{
    const size_t rowBytes = image.imageRowBytes();
    const size_t blockRow = image.blockRowBytes();
    const size_t planeBytes = rowBytes * image.length;
    // Planes lie one after another, each planeBytes long.
    picture.assign(planeBytes * image.planes(), 0);
    const uint32_t across = (image.width + image.blockWidth - 1) / image.blockWidth;
    const uint32_t down = (image.length + image.blockLength - 1) / image.blockLength;
    std::vector<uint8_t> block(image.blockBytes());
    std::vector<BlockResult> results;
    for (size_t i = 0; i < image.blocks.size(); ++i) {
        // With 1 block across, 2 down and 3 planes, block 3 is plane 1, second strip.
        const uint32_t plane = static_cast<uint32_t>(i / (size_t{across} * down));
        const uint32_t inPlane = static_cast<uint32_t>(i % (size_t{across} * down));
        const uint32_t bx = inPlane % across, by = inPlane / across;
        const qvdecode::OutputRows out{block.data(), blockRow, image.blockLength};
        const qvdecode::InputBytes in{image.blocks[i].data(), image.blocks[i].size()};
        const uint64_t top = uint64_t{by} * image.blockLength;
        // For 18 rows in tiles of 16, the lower tiles start at row 16 and have 2 rows in the
        // picture.
        const uint64_t inPicture =
            image.length - top < image.blockLength ? image.length - top : image.blockLength;
        // One result per block, in block order. The rows below are copied whatever the result
        // says, so a caller must check it before relying on the pixels.
        results.push_back(
            {qvdecode::decodeBlock(image.format, in, out), static_cast<uint32_t>(inPicture)});
        // The block's rows and columns that fall inside the picture (whole bytes: tiles of
        // bilevel data are multiples of 16 pixels wide).
        const size_t x0 = blockRow * bx;
        // Cuts off the padding of the rightmost tiles: at 20 bytes a row and 16 a tile, the second
        // starts at 16 and gives 4.
        const size_t copy = x0 + blockRow <= rowBytes ? blockRow : rowBytes - x0;
        for (uint32_t r = 0; r < image.blockLength; ++r) {
            const uint64_t y = top + r;
            if (r >= inPicture) break;
            std::memcpy(&picture[plane * planeBytes + y * rowBytes + x0], &block[r * blockRow],
                        copy);
        }
    }
    return results;
}
