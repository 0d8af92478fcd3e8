// Big single 8-bit images in hundreds of compressed strips or tiles, some of them damaged, for
// rendering one image on many threads: what the damaged blocks cost must be told the same, and
// the picture come out the same, whatever the number of threads and the order they finish in.
#ifndef TESTS_CONCURRENCY_DAMAGED_IMAGES_H
#define TESTS_CONCURRENCY_DAMAGED_IMAGES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

enum class Damage {
    corruptTail,  // LZW: the block's second half overwritten with all-ones codes, beyond any table
    garbage,      // the whole block bytes that are no data of its coding (and no zlib stream)
    cut,          // the block's second half left out of the file
    tooLong,      // its byte count more than the whole file
    noBytes,      // a byte count of 0
    checksum,     // Deflate: the last byte of the Adler-32 checksum flipped
};

struct BigImage {
    uint32_t width = 96;
    uint32_t length = 1300;
    uint16_t channels = 1;      // 1 grey, 3 RGB
    uint32_t rowsPerStrip = 4;  // for strips
    uint32_t tile = 0;          // tiles of tile x tile when not 0
    uint16_t planar = 1;        // PlanarConfiguration
    uint16_t orientation = 1;
    uint16_t compression = 5;          // 5 LZW; 8 Deflate, for which the module names no coding
    std::map<size_t, Damage> damaged;  // by block number (plane by plane for planar images)
};

// The blocks of image in block order: strips, or tiles row by row, each plane after the other.
size_t blockCount(const BigImage& image);

// A little-endian file of the one image, its blocks coded and then damaged as it says.
std::vector<uint8_t> bigImageFile(const BigImage& image);

#endif
