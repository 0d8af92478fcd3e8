// An image's stored samples, read through the reader strip by strip or tile by tile and
// decoded: the planes that renderPixels converts, and how far they reach.
#ifndef HOST_IMAGE_BLOCKS_H
#define HOST_IMAGE_BLOCKS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host_session.h"
#include "pixel_conversion.h"

// How the current image is stored, as the module answers it.
struct ImageStorage {
    bool tiled = false;
    uint32_t rowsPerStrip = 0;  // strips: RowsPerStrip (278), at most ImageLength
    uint32_t tileWidth = 0;     // tiles: TileWidth (322) and TileLength (323)
    uint32_t tileLength = 0;
    bool compressed = false;              // 0x4206
    bool named = false;                   // Compression (259) answered
    std::string compressionText;          // its text
    uint32_t fillOrder = 1;               // FillOrder (266)
    uint32_t predictor = 1;               // Predictor (317)
    uint32_t group3Options = 0;           // Group3Options (292)
    uint32_t group4Options = 0;           // Group4Options (293)
};
ImageStorage askStorage(QvImageReader& reader);

// Whether the image holds fax data (Compression 2, 3 or 4 as the module names it).
bool isFax(const ImageStorage& storage);

// Bytes held at once while one block is decoded, besides the planes: a tile's rows.
uint64_t blockBufferBytes(const RenderGeometry& g, const ImageStorage& storage);

// The decoded samples of one image.
struct StoredImage {
    std::vector<std::vector<uint8_t>> planes;  // planeCount planes of length x planeRowBytes
    uint32_t rowsComplete = 0;                 // rows from the top that every plane holds
    uint32_t badRows = 0;                      // corrupt rows the decoder replaced
    std::string stop;  // why rows end before the image's length; empty when they do not
};

// Reads and decodes every strip or tile of the current image into image. Returns why it
// cannot be rendered at all, or an empty text (image.stop then says why rows are missing, if
// any are). rowsDone is told how many rows are decoded as the blocks come in; decodingSeconds,
// when given, is added the time spent in the decoders.
std::string readStoredImage(QvImageReader& reader, const RenderGeometry& g,
                            const ImageStorage& storage, bool bigEndian, uint64_t fileSize,
                            StoredImage& image, const std::function<void(uint32_t)>& rowsDone,
                            double* decodingSeconds = nullptr);

#endif
