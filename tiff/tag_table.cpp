// Checks of the tag table and the field rows, made when compiling.
#include "tag_table.h"

#include "field_rows.h"
#include "tags.h"

namespace {

// The order of the table is part of its meaning.
constexpr bool tableIsWellFormed()
{
    constexpr int last = TAG_ROWS;
    const TagInfo& end = tagInfoTable[last];
    if (end.tag != 0 || end.readCount != 0 || end.type != 0 || end.fieldBit != 0) return false;
    for (int i = 0; i < last; ++i) {
        const TagInfo& row = tagInfoTable[i];
        if (row.tag == 0 || row.fieldBit > 63 || row.fieldBit == 2) return false;
        if (row.type < BYTE || row.type > RATIONAL) return false;
        if (i == 0) continue;
        const TagInfo& prev = tagInfoTable[i - 1];
        if (row.tag < prev.tag) return false;
        if (row.tag != prev.tag) continue;
        // Rows of one tag: same count and bit, LONG before SHORT, SHORT before BYTE.
        if (row.readCount != prev.readCount || row.fieldBit != prev.fieldBit) return false;
        if (!(prev.type == LONG && row.type == SHORT) && !(prev.type == SHORT && row.type == BYTE))
            return false;
    }
    return true;
}
static_assert(tableIsWellFormed(), "tagInfoTable rows are out of order or inconsistent");

// Every row is reachable through its index: no tag lies outside the two runs.
template <typename Row, int N>
constexpr bool indexCovers(const RowIndex& index, const Row (&rows)[N], int count)
{
    for (int i = 0; i < count; ++i) {
        const uint8_t first = index.find(rows[i].tag);
        if (first == RowIndex::NO_ROW || first > i || rows[first].tag != rows[i].tag) return false;
    }
    return true;
}
static_assert(indexCovers(tagRowIndex, tagInfoTable, TAG_ROWS),
              "a tag of tagInfoTable lies outside the row index");
static_assert(indexCovers(fieldRowIndex, fields::rows, fields::FIELD_ROWS),
              "a field row lies outside the row index");

// The field rows and the tag table name the same tags, one field row per tag, in the same
// order, with the same field bits.
constexpr bool fieldRowsMatchTheTable()
{
    int field = 0;
    for (int i = 0; i < TAG_ROWS; ++i) {
        const TagInfo& row = tagInfoTable[i];
        if (i > 0 && row.tag == tagInfoTable[i - 1].tag) continue;
        if (field == fields::FIELD_ROWS) return false;
        const FieldRow& f = fields::rows[field++];
        if (f.tag != row.tag || f.fieldBit != row.fieldBit) return false;
    }
    return field == fields::FIELD_ROWS;
}
static_assert(fieldRowsMatchTheTable(), "the field rows and tagInfoTable name different tags");

// Each row owns the field of its kind and no other.
constexpr bool fieldRowsOwnTheirKindsField()
{
    for (const FieldRow& f : fields::rows) {
        const int owned = (f.short16 != nullptr) + (f.long32 != nullptr) + (f.real != nullptr) +
                          (f.text != nullptr) + (f.pair != nullptr) + (f.array != nullptr);
        bool right = false;
        switch (f.kind) {
        case FieldKind::Integer: right = owned == 1 && (f.short16 || f.long32); break;
        case FieldKind::Real: right = owned == 1 && f.real; break;
        case FieldKind::Text: right = owned == 1 && f.text; break;
        case FieldKind::Pair: right = owned == 1 && f.pair; break;
        case FieldKind::Array: right = owned == 1 && f.array; break;
        case FieldKind::ColorMap:
        case FieldKind::Flag: right = owned == 0; break;
        case FieldKind::Unknown: right = false; break;
        }
        if (!right) return false;
        if (f.kind != FieldKind::Integer && (f.defaulted || f.initial != 0)) return false;
    }
    return true;
}
static_assert(fieldRowsOwnTheirKindsField(), "a field row owns a field not of its kind");

}  // namespace
