// Storing a value through its tag's field row: inline, for the directory reader stores most of
// a directory's values this way.
#ifndef TIFF_FIELD_STORE_H
#define TIFF_FIELD_STORE_H

#include <cstdint>

#include "field_rows.h"
#include "tiff_file.h"

// Checks and stores one integer of an Integer row; false when refused, with nothing changed.
inline bool storeInteger(TiffFile* tif, const FieldRow& row, uint32_t value)
{
    const auto v = static_cast<int32_t>(value);  // the range checks compare signed
    switch (row.check) {
    case FieldCheck::None: break;
    case FieldCheck::OneOrTwo:
        if (v != 1 && v != 2) return false;
        break;
    case FieldCheck::OrientationRange:
        // Out of range: accepted and marked present, the value kept.
        if (v < 1 || v > 8) return true;
        break;
    case FieldCheck::SampleRange:
        if (v < 1 || v > 4) return false;
        break;
    case FieldCheck::UnitRange:
        if (v < 1 || v > 3) return false;
        break;
    case FieldCheck::AtMostThree:
        if (value > 3) return false;
        break;
    case FieldCheck::Low16: value &= 0xFFFF; break;
    case FieldCheck::NonZero:
        if (value == 0) return false;
        break;
    case FieldCheck::MultipleOf8:
        if ((value & 7) != 0) return false;
        break;
    }
    TiffDirectory& d = tif->dir;
    if (row.short16 != nullptr) d.*row.short16 = static_cast<uint16_t>(value);
    else d.*row.long32 = value;
    switch (row.effect) {
    case FieldEffect::None: break;
    case FieldEffect::StripExtents:
        d.tileLength = value;
        d.tileWidth = d.imageWidth;
        break;
    case FieldEffect::Tiled: tif->flags |= IS_TILED; break;
    }
    return true;
}

// Marks the row's tag present.
inline int stored(TiffFile* tif, const FieldRow& row)
{
    setFieldBit(tif->dir, row.fieldBit);
    return 1;
}

inline int setIntegerFieldOfRow(TiffFile* tif, const FieldRow& row, uint32_t value)
{
    if (row.kind != FieldKind::Integer) return 0;
    return storeInteger(tif, row, value) ? stored(tif, row) : 0;
}

inline int setRealFieldOfRow(TiffFile* tif, const FieldRow& row, double value)
{
    if (row.kind != FieldKind::Real) return 0;
    tif->dir.*row.real = static_cast<float>(value);
    return stored(tif, row);
}

inline int adoptTextOfRow(TiffFile* tif, const FieldRow& row, char* text)
{
    if (row.kind != FieldKind::Text) return 0;
    tif->dir.*row.text = text;
    return stored(tif, row);
}

#endif
