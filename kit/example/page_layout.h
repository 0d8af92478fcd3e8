// How the current page's strips or tiles are laid out, and the QvdBlockFormat that decodes
// them, from the reader's answers: what a host asks before it decodes a page with qvdecode.dll.
// Plain C++ over qv_interfaces.h and qv_decode.h (no library, no Windows SDK).
#ifndef KIT_PAGE_LAYOUT_H
#define KIT_PAGE_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

#include "qv_decode.h"
#include "qv_interfaces.h"

struct PageLayout {
    uint32_t width, length;  // the page's pixels
    uint32_t samples, bits;  // SamplesPerPixel, BitsPerSample
    uint32_t photometric;    // PhotometricInterpretation (262)
    bool planar;             // PlanarConfiguration 2: each block holds one sample
    bool tiled;
    uint32_t blockWidth, blockLength;  // a tile's, or the width and RowsPerStrip
    uint32_t across, down, planes;     // blocks across, down, and planes of blocks
    uint32_t blocks;                   // across x down x planes
    size_t blockRowBytes;              // bytes in one row of a block's output
    const uint32_t* byteCounts;        // each block's stored bytes, the module's array
    QvdBlockFormat format;             // its compressionText is the module's text
};

// An integer answer of the reader, or fallback when it has none.
inline uint32_t pageInteger(QvImageReader* reader, uint32_t key, uint32_t fallback)
{
    QvInfoSlot slot = {};
    return reader->getInfo(key, &slot) == 1 ? slot.integer : fallback;
}

// Fills layout for the reader's current page; false when the page has no blocks to decode or
// a block's output would not fit in 32-bit sizes (the example's limit).
inline bool readPageLayout(QvImageReader* reader, bool bigEndian, PageLayout* layout)
{
    const uint32_t IMAGE_WIDTH = 256, IMAGE_LENGTH = 257, BITS_PER_SAMPLE = 258, COMPRESSION = 259,
                   PHOTOMETRIC = 262, FILL_ORDER = 266, SAMPLES_PER_PIXEL = 277,
                   ROWS_PER_STRIP = 278, BYTE_COUNTS = 279, PLANAR_CONFIGURATION = 284,
                   GROUP3_OPTIONS = 292, GROUP4_OPTIONS = 293, PREDICTOR = 317, TILE_WIDTH = 322,
                   TILE_LENGTH = 323;
    PageLayout& l = *layout;
    l.width = pageInteger(reader, IMAGE_WIDTH, 0);
    l.length = pageInteger(reader, IMAGE_LENGTH, 0);
    l.samples = pageInteger(reader, SAMPLES_PER_PIXEL, 1);
    l.bits = pageInteger(reader, BITS_PER_SAMPLE, 1);
    l.photometric = pageInteger(reader, PHOTOMETRIC, 0);
    l.planar = pageInteger(reader, PLANAR_CONFIGURATION, 1) == 2;
    l.tiled = pageInteger(reader, QV_KEY_STORED_IN_STRIPS, 1) == 0;
    l.blockWidth = l.tiled ? pageInteger(reader, TILE_WIDTH, 0) : l.width;
    l.blockLength = l.tiled ? pageInteger(reader, TILE_LENGTH, 0)
                            : pageInteger(reader, ROWS_PER_STRIP, l.length);
    if (l.width == 0 || l.length == 0 || l.blockWidth == 0 || l.blockLength == 0 ||
        l.samples == 0 || l.bits == 0 || l.bits > 32)
        return false;
    l.across = l.width / l.blockWidth + (l.width % l.blockWidth != 0);
    l.down = l.length / l.blockLength + (l.length % l.blockLength != 0);
    l.planes = l.planar ? l.samples : 1;
    const uint64_t blocks = uint64_t(l.across) * l.down * l.planes;
    const uint64_t rowBits = uint64_t(l.blockWidth) * (l.planar ? 1 : l.samples) * l.bits;
    const uint64_t blockBytes = (rowBits + 7) / 8 * l.blockLength;
    if (blocks > 0xFFFFFFFFu || blockBytes > 0x7FFFFFFFu) return false;
    l.blocks = uint32_t(blocks);
    l.blockRowBytes = size_t((rowBits + 7) / 8);

    QvInfoSlot counts = {};
    if (reader->getInfo(BYTE_COUNTS, &counts) != 1 || counts.pointer == nullptr) return false;
    l.byteCounts = static_cast<const uint32_t*>(counts.pointer);

    QvdBlockFormat& f = l.format;
    f = QvdBlockFormat();
    f.size = sizeof f;
    QvInfoSlot text = {};
    f.compressionText =
        reader->getInfo(COMPRESSION, &text) == 1 ? static_cast<const char*>(text.pointer) : nullptr;
    QvInfoSlot unused = {};
    f.compressed = reader->getInfo(QV_KEY_IS_COMPRESSED, &unused) == 1;
    f.width = l.blockWidth;
    f.samplesPerPixel = l.planar ? 1 : l.samples;
    f.bitsPerSample = l.bits;
    f.predictor = pageInteger(reader, PREDICTOR, 1);
    f.group3Options = pageInteger(reader, GROUP3_OPTIONS, 0);
    f.group4Options = pageInteger(reader, GROUP4_OPTIONS, 0);
    f.bigEndian = bigEndian;
    f.fillOrder = pageInteger(reader, FILL_ORDER, 1);
    return true;
}

#endif
