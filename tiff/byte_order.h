// Byte order: the only place that knows the file's order may differ from the host's.
#ifndef TIFF_BYTE_ORDER_H
#define TIFF_BYTE_ORDER_H

#include <cstdint>

#include "tiff_file.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The host is little-endian by definition: big-endian files are the ones swapped."
#endif

// Sets hostFillOrder, the per-type tables and SWAB for a file whose header starts with magic.
void initByteOrder(TiffFile* tif, uint16_t magic);

// Inline: the directory reader swaps every field of every entry of a big-endian file.
inline void swapShort(uint16_t* value)
{
    *value = static_cast<uint16_t>((*value << 8) | (*value >> 8));
}
inline void swapLong(uint32_t* value)
{
    const uint32_t v = *value;
    *value = (v << 24) | ((v << 8) & 0x00FF0000u) | ((v >> 8) & 0x0000FF00u) | (v >> 24);
}
void swapShorts(uint16_t* values, int32_t count);
void swapLongs(uint32_t* values, int32_t count);

inline bool swapsBytes(const TiffFile* tif) { return (tif->flags & SWAB) != 0; }

// A 16- or 32-bit value as the file stores it, brought into host order.
inline uint16_t fromFileOrder(const TiffFile* tif, uint16_t value)
{
    if (swapsBytes(tif)) swapShort(&value);
    return value;
}
inline uint32_t fromFileOrder(const TiffFile* tif, uint32_t value)
{
    if (swapsBytes(tif)) swapLong(&value);
    return value;
}

// The first value of type `type` held in a 4-byte entry field that was read as one number and
// swapped as a whole: BYTE and SHORT values stand left-justified, so in a big-endian file they
// land in the high bits (TIFF 6.0 section 2, "Value/Offset").
inline uint32_t firstValueInField(const TiffFile* tif, uint16_t type, uint32_t field)
{
    if (type > 5) return 0;
    return (field >> tif->typeShift[type]) & tif->typeMask[type];
}

#endif
