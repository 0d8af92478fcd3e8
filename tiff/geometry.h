// Strip and tile geometry of the current directory: pure arithmetic, no stream.
#ifndef TIFF_GEOMETRY_H
#define TIFF_GEOMETRY_H

#include <cstdint>

#include "sizes.h"
#include "tiff_file.h"

// Bits in one row: bitsPerSample x imageWidth, x samplesPerPixel unless planes are separate.
uint64_t scanlineBits(const TiffDirectory& dir);

// Bytes in one row, a partial byte counting as one. The directory reader refuses directories
// whose row bits do not fit in 32 bits, so for a current directory the result is exact.
uint32_t scanlineSize(const TiffFile* tif);

// Tiles in one sample plane; an unset tile extent (0xFFFFFFFF) stands for the image's own,
// and any extent of 0 gives 0. Computed in 64 bits: the directory reader refuses counts that
// do not fit in 32.
uint64_t numberOfTiles(const TiffFile* tif);

// Strips in one plane of a stripped image: 1 for the all-rows value unless the image is empty.
uint64_t stripsInPlane(const TiffDirectory& dir);

#endif
