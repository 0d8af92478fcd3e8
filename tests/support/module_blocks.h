// The current image of a module reader as a host decoder sees it: its stored blocks, read with
// readRawBlock, and the BlockFormat its getInfo answers make; and the picture they decode to.
// The decoder tests and the benchmark's file mode share it.
#ifndef TESTS_SUPPORT_MODULE_BLOCKS_H
#define TESTS_SUPPORT_MODULE_BLOCKS_H

#include <cstdint>
#include <string>
#include <vector>

#include "decode/decoders.h"
#include "shell/qv_interfaces.h"

struct ModuleImage {
    uint32_t width = 0, length = 0;
    uint32_t samples = 1, bits = 1;
    bool planar = false;  // PlanarConfiguration 2: each block holds one sample
    bool tiled = false;
    uint32_t blockWidth = 0, blockLength = 0;  // a tile's, or the width and RowsPerStrip
    bool hasCompressionText = false;
    std::string compressionText;
    qvdecode::BlockFormat format;  // its compressionText points into this object
    std::vector<std::vector<uint8_t>> blocks;

    // Bytes in one row of a block, and in the output a block decodes into.
    size_t blockRowBytes() const;
    size_t blockBytes() const { return blockRowBytes() * blockLength; }
    // Bytes in one row of one plane of the whole picture.
    size_t imageRowBytes() const;
    uint32_t planes() const { return planar ? samples : 1; }
};

// Reads the reader's current image; bigEndian tells how the file starts ("MM").
// False with a message when an answer or a block is missing.
bool readModuleImage(QvImageReader& reader, bool bigEndian, ModuleImage& image, std::string& error);

// What decoding one block gave: its result, and the rows of it that fall inside the picture
// (fewer than blockLength in the last strip or the bottom tiles). A last strip stored with just
// those rows ends early in an output sized for blockLength rows, and is still whole.
struct BlockResult {
    qvdecode::DecodeResult result;
    uint32_t rowsInPicture = 0;
    bool whole() const
    {
        return result.ok() || (result.status != qvdecode::DecodeStatus::unsupported &&
                               result.rowsComplete >= rowsInPicture);
    }
};

// Decodes every block with decodeBlock and places its rows in the picture: planes() planes of
// length rows of imageRowBytes() bytes. Returns each block's result.
std::vector<BlockResult> decodeModuleImage(const ModuleImage& image, std::vector<uint8_t>& picture);

#endif
