/*
 * Fills the per-type tables that firstValueInField uses to extract left-justified values, and
 * byte-swaps arrays in place.
 */
#include "byte_order.h"

void initByteOrder(TiffFile* tif, uint16_t magic)
{
    static constexpr uint32_t masks[6] = {0, 0xFF, 0, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    // Indexed by type: a big-endian SHORT 20 reads as 0x00140000 once swapped, and shifting by 16
    // gives 20.
    static constexpr int32_t bigEndianShifts[6] = {0, 24, 0, 16, 0, 0};
    tif->hostFillOrder = 1;
    const bool bigEndian = magic == MAGIC_BIG_ENDIAN;
    for (int t = 0; t < 6; ++t) {
        tif->typeMask[t] = masks[t];
        tif->typeShift[t] = bigEndian ? bigEndianShifts[t] : 0;
    }
    if (bigEndian) tif->flags |= SWAB;
}

void swapShorts(uint16_t* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) swapShort(&values[i]);
}

// A zero or negative count changes nothing.
void swapLongs(uint32_t* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) swapLong(&values[i]);
}
