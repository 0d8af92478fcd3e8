#include "tag_table.h"

#include "field_rows.h"
#include "tags.h"

// Declared extern in the header, so this constexpr definition has external linkage.
// clang-format off
constexpr TagInfo tagInfoTable[TAG_ROWS + 1] = {
    // tag                          readCount  type      fieldBit
    {tag::NewSubfileType,           1,         LONG,     SUBFILE_TYPE},
    {tag::NewSubfileType,           1,         SHORT,    SUBFILE_TYPE},
    {tag::SubfileType,              1,         SHORT,    SUBFILE_TYPE},
    {tag::ImageWidth,               1,         LONG,     IMAGE_DIMENSIONS},
    {tag::ImageWidth,               1,         SHORT,    IMAGE_DIMENSIONS},
    {tag::ImageLength,              1,         LONG,     IMAGE_DIMENSIONS},
    {tag::ImageLength,              1,         SHORT,    IMAGE_DIMENSIONS},
    {tag::BitsPerSample,            -1,        SHORT,    BITS_PER_SAMPLE},
    {tag::Compression,              -1,        SHORT,    COMPRESSION},
    {tag::PhotometricInterpretation, 1,        SHORT,    PHOTOMETRIC},
    {tag::Threshholding,            1,         SHORT,    THRESHOLDING},
    {tag::FillOrder,                1,         SHORT,    FILL_ORDER},
    {tag::DocumentName,             -1,        ASCII,    DOCUMENT_NAME},
    {tag::ImageDescription,         -1,        ASCII,    IMAGE_DESCRIPTION},
    {tag::Make,                     -1,        ASCII,    MAKE},
    {tag::Model,                    -1,        ASCII,    MODEL},
    {tag::StripOffsets,             -1,        LONG,     STRIP_OFFSETS},
    {tag::StripOffsets,             -1,        SHORT,    STRIP_OFFSETS},
    {tag::Orientation,              1,         SHORT,    ORIENTATION},
    {tag::SamplesPerPixel,          1,         SHORT,    SAMPLES_PER_PIXEL},
    {tag::RowsPerStrip,             1,         LONG,     ROWS_PER_STRIP},
    {tag::RowsPerStrip,             1,         SHORT,    ROWS_PER_STRIP},
    {tag::StripByteCounts,          -1,        LONG,     STRIP_BYTE_COUNTS},
    {tag::StripByteCounts,          -1,        SHORT,    STRIP_BYTE_COUNTS},
    {tag::MinSampleValue,           -1,        SHORT,    MIN_SAMPLE_VALUE},
    {tag::MaxSampleValue,           -1,        SHORT,    MAX_SAMPLE_VALUE},
    {tag::XResolution,              1,         RATIONAL, RESOLUTION},
    {tag::YResolution,              1,         RATIONAL, RESOLUTION},
    {tag::PlanarConfiguration,      1,         SHORT,    PLANAR_CONFIG},
    {tag::PageName,                 -1,        ASCII,    PAGE_NAME},
    {tag::XPosition,                1,         RATIONAL, POSITION},
    {tag::YPosition,                1,         RATIONAL, POSITION},
    {tag::T4Options,                1,         LONG,     GROUP3_OPTIONS},
    {tag::T4Options,                1,         SHORT,    GROUP3_OPTIONS},
    {tag::T6Options,                1,         LONG,     GROUP4_OPTIONS},
    {tag::T6Options,                1,         SHORT,    GROUP4_OPTIONS},
    {tag::ResolutionUnit,           1,         SHORT,    RESOLUTION_UNIT},
    {tag::PageNumber,               2,         SHORT,    PAGE_NUMBER},
    {tag::Software,                 -1,        ASCII,    SOFTWARE},
    {tag::DateTime,                 -1,        ASCII,    DATE_TIME},
    {tag::Artist,                   -1,        ASCII,    ARTIST},
    {tag::HostComputer,             -1,        ASCII,    HOST_COMPUTER},
    {tag::Predictor,                1,         SHORT,    PREDICTOR},
    {tag::ColorMap,                 -1,        SHORT,    COLORMAP},
    {tag::HalftoneHints,            2,         SHORT,    HALFTONE_HINTS},
    {tag::TileWidth,                1,         LONG,     TILE_DIMENSIONS},
    {tag::TileWidth,                1,         SHORT,    TILE_DIMENSIONS},
    {tag::TileLength,               1,         LONG,     TILE_DIMENSIONS},
    {tag::TileLength,               1,         SHORT,    TILE_DIMENSIONS},
    {tag::TileOffsets,              -1,        LONG,     TILE_OFFSETS},
    {tag::TileByteCounts,           -1,        LONG,     TILE_BYTE_COUNTS},
    {tag::TileByteCounts,           -1,        SHORT,    TILE_BYTE_COUNTS},
    {tag::BadFaxLines,              1,         LONG,     BAD_FAX_LINES},
    {tag::BadFaxLines,              1,         SHORT,    BAD_FAX_LINES},
    {tag::CleanFaxData,             1,         SHORT,    CLEAN_FAX_DATA},
    {tag::ConsecutiveBadFaxLines,   1,         LONG,     BAD_FAX_RUN},
    {tag::ConsecutiveBadFaxLines,   1,         SHORT,    BAD_FAX_RUN},
    {tag::ExtraSamples,             1,         SHORT,    EXTRA_SAMPLES},
    {tag::ExtraSamples,             1,         BYTE,     EXTRA_SAMPLES},
    {tag::Matteing,                 1,         SHORT,    MATTEING},
    {tag::DataType,                 -1,        SHORT,    DATA_TYPE},
    {tag::ImageDepth,               1,         LONG,     IMAGE_DEPTH},
    {tag::ImageDepth,               1,         SHORT,    IMAGE_DEPTH},
    {tag::TileDepth,                1,         LONG,     TILE_DEPTH},
    {tag::TileDepth,                1,         SHORT,    TILE_DEPTH},
    {0,                             0,         0,        0},
};
// clang-format on

namespace {

// The order of the table is part of its meaning; check it when compiling.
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

// The table's tags lie in two runs: 254 to 338, and 32995 to 32998. For each tag of a run, the
// index of its first row in a table, or NO_ROW; built from the tables when compiling.
constexpr uint16_t LOW_FIRST = 254, LOW_LAST = 338, HIGH_FIRST = 32995, HIGH_LAST = 32998;
constexpr uint8_t NO_ROW = 0xFF;

struct RowIndex {
    uint8_t low[LOW_LAST - LOW_FIRST + 1];
    uint8_t high[HIGH_LAST - HIGH_FIRST + 1];

    constexpr uint8_t* slot(uint16_t t)
    {
        if (t >= LOW_FIRST && t <= LOW_LAST) return &low[t - LOW_FIRST];
        if (t >= HIGH_FIRST && t <= HIGH_LAST) return &high[t - HIGH_FIRST];
        return nullptr;
    }
    constexpr uint8_t find(uint16_t t) const
    {
        if (t >= LOW_FIRST && t <= LOW_LAST) return low[t - LOW_FIRST];
        if (t >= HIGH_FIRST && t <= HIGH_LAST) return high[t - HIGH_FIRST];
        return NO_ROW;
    }
};

// From the back, so that a tag's first row is written last.
template <typename Row, int N>
constexpr RowIndex makeRowIndex(const Row (&rows)[N], int count)
{
    RowIndex index{};
    for (uint8_t& row : index.low) row = NO_ROW;
    for (uint8_t& row : index.high) row = NO_ROW;
    for (int i = count; i-- > 0;)
        if (uint8_t* slot = index.slot(rows[i].tag)) *slot = static_cast<uint8_t>(i);
    return index;
}

constexpr RowIndex tagRowIndex = makeRowIndex(tagInfoTable, TAG_ROWS);
constexpr RowIndex fieldRowIndex = makeRowIndex(fields::rows, fields::FIELD_ROWS);

// Every row is reachable through its index: no tag lies outside the two runs.
template <typename Row, int N>
constexpr bool indexCovers(const RowIndex& index, const Row (&rows)[N], int count)
{
    for (int i = 0; i < count; ++i) {
        const uint8_t first = index.find(rows[i].tag);
        if (first == NO_ROW || first > i || rows[first].tag != rows[i].tag) return false;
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

const TagInfo* findTagInfo(uint32_t tag)
{
    const uint8_t row = tagRowIndex.find(static_cast<uint16_t>(tag));
    return row == NO_ROW ? nullptr : &tagInfoTable[row];
}

const FieldRow* findFieldRow(uint32_t tag)
{
    const uint8_t row = fieldRowIndex.find(static_cast<uint16_t>(tag));
    return row == NO_ROW ? nullptr : &fields::rows[row];
}
