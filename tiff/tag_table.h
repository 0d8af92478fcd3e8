// The tag descriptor table: the whole vocabulary of the TIFF core.
#ifndef TIFF_TAG_TABLE_H
#define TIFF_TAG_TABLE_H

#include <cstdint>

#include "tags.h"

struct TagInfo {
    uint16_t tag;       // 0 only in the terminating row
    int16_t readCount;  // values an entry must have; -1: any, checked by the directory reader
    uint32_t type;      // the field type this row accepts
    uint16_t fieldBit;  // bit of TiffDirectory::fieldsSet
};

// TAG_ROWS rows in ascending tag order, then an all-zero row. A tag's rows stand together, LONG
// before SHORT (ExtraSamples: SHORT before BYTE); the directory reader relies on that order.
// tag_table.cpp checks the order when compiling.
constexpr int TAG_ROWS = 65;
// clang-format off
inline constexpr TagInfo tagInfoTable[TAG_ROWS + 1] = {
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

// The table's tags lie in two runs: 254 to 338, and 32995 to 32998. For each tag of a run, the
// index of its first row in a table of rows in tag order, or NO_ROW; built when compiling.
struct RowIndex {
    static constexpr uint16_t LOW_FIRST = 254, LOW_LAST = 338;
    static constexpr uint16_t HIGH_FIRST = 32995, HIGH_LAST = 32998;
    static constexpr uint8_t NO_ROW = 0xFF;

    uint8_t low[LOW_LAST - LOW_FIRST + 1];
    uint8_t high[HIGH_LAST - HIGH_FIRST + 1];

    constexpr uint8_t find(uint32_t tag) const
    {
        const auto t = static_cast<uint16_t>(tag);  // only the low 16 bits name the tag
        if (t >= LOW_FIRST && t <= LOW_LAST) return low[t - LOW_FIRST];
        if (t >= HIGH_FIRST && t <= HIGH_LAST) return high[t - HIGH_FIRST];
        return NO_ROW;
    }

    // From the back, so that a tag's first row is written last.
    template <typename Row>
    static constexpr RowIndex of(const Row* rows, int count)
    {
        RowIndex index{};
        for (uint8_t& row : index.low) row = NO_ROW;
        for (uint8_t& row : index.high) row = NO_ROW;
        for (int i = count; i-- > 0;) {
            const uint16_t t = rows[i].tag;
            if (t >= LOW_FIRST && t <= LOW_LAST) index.low[t - LOW_FIRST] = static_cast<uint8_t>(i);
            if (t >= HIGH_FIRST && t <= HIGH_LAST)
                index.high[t - HIGH_FIRST] = static_cast<uint8_t>(i);
        }
        return index;
    }
};

inline constexpr RowIndex tagRowIndex = RowIndex::of(tagInfoTable, TAG_ROWS);

// The first row of tag (low 16 bits compared), or null: one look into the index. Keeps no
// state, so it is safe across threads.
[[nodiscard]] inline const TagInfo* findTagInfo(uint32_t tag)
{
    const uint8_t row = tagRowIndex.find(tag);
    return row == RowIndex::NO_ROW ? nullptr : &tagInfoTable[row];
}

#endif
