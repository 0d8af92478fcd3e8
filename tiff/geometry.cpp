/*
 * Works out row, strip and tile counts from the directory record, in 64 bits so that a result too
 * large for 32 can still be recognised.
 */
#include "geometry.h"

uint64_t scanlineBits(const TiffDirectory& dir)
{
    uint64_t bits = uint64_t{dir.bitsPerSample} * dir.imageWidth;
    if (dir.planarConfig != 2) bits *= dir.samplesPerPixel;
    return bits;
}

uint32_t scanlineSize(const TiffFile* tif)
{
    // Ten 1-bit pixels of one sample make 10 bits, hence 2 bytes.
    return static_cast<uint32_t>(ceilDiv(scanlineBits(tif->dir), 8));
}

uint64_t numberOfTiles(const TiffFile* tif)
{
    const TiffDirectory& d = tif->dir;
    const uint64_t width = d.tileWidth == NONE32 ? d.imageWidth : d.tileWidth;
    const uint64_t length = d.tileLength == NONE32 ? d.imageLength : d.tileLength;
    const uint64_t depth = d.tileDepth == NONE32 ? d.imageDepth : d.tileDepth;
    if (width == 0 || length == 0 || depth == 0) return 0;
    const uint64_t across = ceilDiv(d.imageWidth, width);
    const uint64_t down = ceilDiv(d.imageLength, length);
    const uint64_t deep = ceilDiv(d.imageDepth, depth);
    // Tested before the plane's size: an image of depth 0 has no tiles, yet the early return below
    // would report a huge plane's count for it.
    if (deep == 0) return 0;
    const uint64_t plane = across * down;  // two 32-bit factors: fits in 64 bits
    // Already more than 32 bits can count; the full product might not fit even in 64.
    if (!fitsIn32(plane)) return plane;
    return plane * deep;
}

uint64_t stripsInPlane(const TiffDirectory& dir)
{
    if (dir.rowsPerStrip == NONE32) return dir.imageLength != 0 ? 1 : 0;
    // rowsPerStrip must not be 0 here, as it is the divisor. 100 rows at 32 per strip give 4
    // strips, the last with 4 rows.
    return ceilDiv(dir.imageLength, dir.rowsPerStrip);
}
