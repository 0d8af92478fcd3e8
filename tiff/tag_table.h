// The tag descriptor table: the whole vocabulary of the TIFF core.
#ifndef TIFF_TAG_TABLE_H
#define TIFF_TAG_TABLE_H

#include <cstdint>

struct TagInfo {
    uint16_t tag;       // 0 only in the terminating row
    int16_t readCount;  // values an entry must have; -1: any, checked by the directory reader
    uint32_t type;      // the field type this row accepts
    uint16_t fieldBit;  // bit of TiffDirectory::fieldsSet
};

// TAG_ROWS rows in ascending tag order, then an all-zero row. A tag's rows stand together, LONG
// before SHORT (ExtraSamples: SHORT before BYTE); the directory reader relies on that order.
constexpr int TAG_ROWS = 65;
extern const TagInfo tagInfoTable[TAG_ROWS + 1];

// The first row of tag (low 16 bits compared), or null: one look into an index built from the
// table when compiling. Keeps no state, so it is safe across threads.
[[nodiscard]] const TagInfo* findTagInfo(uint32_t tag);

#endif
