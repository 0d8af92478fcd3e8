// An image's stored samples, read through the reader strip by strip or tile by tile and
// decoded, handed on a band of rows at a time (one strip, or one row of tiles, of each plane)
// with the parts that damaged blocks lost: what is held at once is one band, never the image.
#ifndef HOST_RENDER_IMAGE_BLOCKS_H
#define HOST_RENDER_IMAGE_BLOCKS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/render/image_losses.h"
#include "host/render/pixel_conversion.h"
#include "host/session/reader_session.h"

// How the current image is stored, as the module answers it.
struct ImageStorage {
    bool tiled = false;
    uint32_t rowsPerStrip = 0;  // strips: RowsPerStrip (278), at most ImageLength
    uint32_t tileWidth = 0;     // tiles: TileWidth (322) and TileLength (323)
    uint32_t tileLength = 0;
    bool compressed = false;      // 0x4206
    bool named = false;           // Compression (259) answered
    std::string compressionText;  // its text
    uint32_t fillOrder = 1;       // FillOrder (266)
    uint32_t predictor = 1;       // Predictor (317)
    uint32_t group3Options = 0;   // Group3Options (292)
    uint32_t group4Options = 0;   // Group4Options (293)
};
ImageStorage askStorage(QvImageReader& reader);

// Whether the image holds fax data (Compression 2, 3 or 4 as the module names it).
bool isFax(const ImageStorage& storage);

// The rows of one band: the rows per strip or the tile length, at most the image's length.
uint32_t bandRows(const RenderGeometry& g, const ImageStorage& storage);
// Bytes held at once while the image is read: one band of each plane, and a tile's rows.
uint64_t bandBytes(const RenderGeometry& g, const ImageStorage& storage);

// A part of a band whose pixels are lost: image rows and columns, each [first, end).
struct LostArea {
    uint32_t firstRow = 0, endRow = 0;
    uint32_t firstColumn = 0, endColumn = 0;
};

// One band of rows, from firstRow on, in every plane: planes[p] points at rows rows of
// planeRowBytes(g) bytes each, valid during the call. The pixels of the areas in lost hold
// whatever the buffers held and are to be shown white; wholeLost says that no pixel is kept.
struct Band {
    uint32_t firstRow = 0;
    uint32_t rows = 0;
    const std::vector<const uint8_t*>* planes = nullptr;
    std::vector<LostArea> lost;
    bool wholeLost = false;
};

// Takes each band in order; returns false to stop reading.
using BandSink = std::function<bool(const Band& band)>;

// What reading an image holds: one band of each plane, a block as stored, a tile's rows. A
// caller reading many images keeps one for them all, so that small pages are not mostly
// allocation.
struct BandBuffers {
    std::vector<std::vector<uint8_t>> planes;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> tile;
};

// Reads and decodes every strip or tile of the current image, each on its own, handing every
// band to band in order until band says stop: a block's fault loses that block's rows from the
// fault on and nothing of the others. Returns why the image cannot be rendered at all (then
// band was never called, or only with bands wholly lost), or an empty text (losses then says
// what was lost). decodingSeconds, when given, is added the time spent in the decoders.
// buffers, when given, are used and kept for the next image.
std::string readImageBands(QvImageReader& reader, const RenderGeometry& g,
                           const ImageStorage& storage, bool bigEndian, uint64_t fileSize,
                           ImageLosses& losses, const BandSink& band,
                           double* decodingSeconds = nullptr, BandBuffers* buffers = nullptr);

#endif
