// How an image's samples are stored, as the module answers it: strips or tiles, their size,
// and what a block's coding depends on.
#ifndef HOST_RENDER_IMAGE_STORAGE_H
#define HOST_RENDER_IMAGE_STORAGE_H

#include <cstdint>
#include <string>

#include "decode/decoders.h"
#include "host/session/reader_session.h"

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

// What a block's coding depends on: the text and the option tags. storage.compressionText must
// outlive the format; the block's size and samples are the caller's to set.
qvdecode::BlockFormat codingFormat(const ImageStorage& storage);

// Whether the image holds fax data (Compression 2, 3 or 4 as the module names it).
bool isFax(const ImageStorage& storage);

#endif
