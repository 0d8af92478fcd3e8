// One row per tag of the tag table: what the directory record does with the tag. setField,
// getField, getFieldDefaulted, defaultDirectory, freeDirectory and the directory reader all
// work from these rows; tag_table.cpp checks when compiling that they name the table's tags.
#ifndef TIFF_FIELD_ROWS_H
#define TIFF_FIELD_ROWS_H

#include <cstdint>

#include "directory.h"
#include "tag_table.h"
#include "tags.h"
#include "tiff_file.h"

// What setField requires of an integer before storing it. The range checks compare the value
// as a signed 32-bit number.
enum class FieldCheck : uint8_t {
    None,
    OneOrTwo,          // exactly 1 or 2
    OrientationRange,  // 1 to 8; any other value is accepted yet not stored
    SampleRange,       // 1 to 4: per-sample values are read into four slots
    UnitRange,         // 1 to 3
    AtMostThree,       // unsigned: 0 to 3
    Low16,             // no check; only the low 16 bits are kept in the 32-bit field
    NonZero,
    MultipleOf8,  // the three lowest bits 0 (0 passes)
};

// What storing an integer does besides writing its field.
enum class FieldEffect : uint8_t {
    None,
    StripExtents,  // a strip is a tile as wide as the image: tileLength and tileWidth follow
    Tiled,         // sets IS_TILED
};

// How the directory reader takes an entry of the tag.
enum class EntryRead : uint8_t {
    FirstPass,       // stored in the first pass, for the layout and the second pass to see
    Value,           // one value (or one text), stored through the row
    SubfileType,     // the old SubfileType, mapped onto NewSubfileType
    PerSample,       // one value per sample, all equal
    OneOrPerSample,  // one value, or one per sample, all equal
    OffsetArray,     // nStrips values into the row's array
    ShortPair,       // two SHORTs straight into the row's pair
    ColorMap,        // three channels of 2^BitsPerSample values
};

struct FieldRow {
    uint16_t tag;
    uint16_t fieldBit;  // as in the tag table
    FieldKind kind;
    FieldCheck check;
    FieldEffect effect;
    EntryRead read;
    bool defaulted;    // getFieldDefaulted delivers the field while the tag is absent
    uint32_t initial;  // what defaultDirectory puts in an integer field
    // The record field the tag owns: the one of its kind, the others null. ColorMap owns the
    // colormap channels and SubfileType owns nothing.
    uint16_t TiffDirectory::*short16;
    uint32_t TiffDirectory::*long32;
    float TiffDirectory::*real;
    char* TiffDirectory::*text;
    uint16_t (TiffDirectory::*pair)[2];
    uint32_t* TiffDirectory::*array;
};

namespace fields {

constexpr FieldRow row(uint16_t t, uint16_t bit, FieldKind kind, EntryRead read)
{
    FieldRow r{};
    r.tag = t;
    r.fieldBit = bit;
    r.kind = kind;
    r.check = FieldCheck::None;
    r.effect = FieldEffect::None;
    r.read = read;
    return r;
}

constexpr FieldRow u16(uint16_t t, uint16_t bit, uint16_t TiffDirectory::*f, FieldCheck check,
                       EntryRead read, bool defaulted, uint32_t initial)
{
    FieldRow r = row(t, bit, FieldKind::Integer, read);
    r.short16 = f;
    r.check = check;
    r.defaulted = defaulted;
    r.initial = initial;
    return r;
}

constexpr FieldRow u32(uint16_t t, uint16_t bit, uint32_t TiffDirectory::*f, FieldCheck check,
                       FieldEffect effect, EntryRead read, bool defaulted, uint32_t initial)
{
    FieldRow r = row(t, bit, FieldKind::Integer, read);
    r.long32 = f;
    r.check = check;
    r.effect = effect;
    r.defaulted = defaulted;
    r.initial = initial;
    return r;
}

constexpr FieldRow real(uint16_t t, uint16_t bit, float TiffDirectory::*f)
{
    FieldRow r = row(t, bit, FieldKind::Real, EntryRead::Value);
    r.real = f;
    return r;
}

constexpr FieldRow text(uint16_t t, uint16_t bit, char* TiffDirectory::*f)
{
    FieldRow r = row(t, bit, FieldKind::Text, EntryRead::Value);
    r.text = f;
    return r;
}

constexpr FieldRow pair(uint16_t t, uint16_t bit, uint16_t (TiffDirectory::*f)[2])
{
    FieldRow r = row(t, bit, FieldKind::Pair, EntryRead::ShortPair);
    r.pair = f;
    return r;
}

constexpr FieldRow array(uint16_t t, uint16_t bit, uint32_t* TiffDirectory::*f)
{
    FieldRow r = row(t, bit, FieldKind::Array, EntryRead::OffsetArray);
    r.array = f;
    return r;
}

using C = FieldCheck;
using E = FieldEffect;
using R = EntryRead;
using D = TiffDirectory;

constexpr int FIELD_ROWS = 49;

// In ascending tag order, one row for each tag of the tag table.
// clang-format off
inline constexpr FieldRow rows[FIELD_ROWS] = {
    // u16(tag, bit, field, check, read, defaulted, initial)
    // u32(tag, bit, field, check, effect, read, defaulted, initial)
    u16(tag::NewSubfileType, SUBFILE_TYPE, &D::subfileType, C::None, R::Value, true, 0),
    row(tag::SubfileType, SUBFILE_TYPE, FieldKind::Flag, R::SubfileType),
    u32(tag::ImageWidth, IMAGE_DIMENSIONS, &D::imageWidth, C::None, E::None, R::FirstPass, false, 0),
    u32(tag::ImageLength, IMAGE_DIMENSIONS, &D::imageLength, C::None, E::None, R::FirstPass, false, 0),
    u16(tag::BitsPerSample, BITS_PER_SAMPLE, &D::bitsPerSample, C::None, R::PerSample, true, 1),
    u16(tag::Compression, COMPRESSION, &D::compression, C::None, R::OneOrPerSample, false, 1),
    u16(tag::PhotometricInterpretation, PHOTOMETRIC, &D::photometric, C::None, R::Value, false, 0),
    u16(tag::Threshholding, THRESHOLDING, &D::thresholding, C::None, R::Value, true, 1),
    u16(tag::FillOrder, FILL_ORDER, &D::fillOrder, C::OneOrTwo, R::Value, true, 1),
    text(tag::DocumentName, DOCUMENT_NAME, &D::documentName),
    text(tag::ImageDescription, IMAGE_DESCRIPTION, &D::imageDescription),
    text(tag::Make, MAKE, &D::make),
    text(tag::Model, MODEL, &D::model),
    array(tag::StripOffsets, STRIP_OFFSETS, &D::stripOffset),
    u16(tag::Orientation, ORIENTATION, &D::orientation, C::OrientationRange, R::Value, true, 1),
    u16(tag::SamplesPerPixel, SAMPLES_PER_PIXEL, &D::samplesPerPixel, C::SampleRange, R::FirstPass, true, 1),
    u32(tag::RowsPerStrip, ROWS_PER_STRIP, &D::rowsPerStrip, C::NonZero, E::StripExtents, R::FirstPass, true, NONE32),
    array(tag::StripByteCounts, STRIP_BYTE_COUNTS, &D::stripByteCount),
    u32(tag::MinSampleValue, MIN_SAMPLE_VALUE, &D::minSampleValue, C::Low16, E::None, R::OneOrPerSample, true, 0),
    u32(tag::MaxSampleValue, MAX_SAMPLE_VALUE, &D::maxSampleValue, C::Low16, E::None, R::OneOrPerSample, true, 0),
    real(tag::XResolution, RESOLUTION, &D::xResolution),
    real(tag::YResolution, RESOLUTION, &D::yResolution),
    u16(tag::PlanarConfiguration, PLANAR_CONFIG, &D::planarConfig, C::OneOrTwo, R::FirstPass, true, 0),
    text(tag::PageName, PAGE_NAME, &D::pageName),
    real(tag::XPosition, POSITION, &D::xPosition),
    real(tag::YPosition, POSITION, &D::yPosition),
    u32(tag::T4Options, GROUP3_OPTIONS, &D::group3Options, C::None, E::None, R::Value, false, 0),
    u32(tag::T6Options, GROUP4_OPTIONS, &D::group4Options, C::None, E::None, R::Value, true, 0),
    u16(tag::ResolutionUnit, RESOLUTION_UNIT, &D::resolutionUnit, C::UnitRange, R::Value, true, 2),
    pair(tag::PageNumber, PAGE_NUMBER, &D::pageNumber),
    text(tag::Software, SOFTWARE, &D::software),
    text(tag::DateTime, DATE_TIME, &D::dateTime),
    text(tag::Artist, ARTIST, &D::artist),
    text(tag::HostComputer, HOST_COMPUTER, &D::hostComputer),
    u16(tag::Predictor, PREDICTOR, &D::predictor, C::None, R::Value, true, 1),
    row(tag::ColorMap, COLORMAP, FieldKind::ColorMap, R::ColorMap),
    pair(tag::HalftoneHints, HALFTONE_HINTS, &D::halftoneHints),
    u32(tag::TileWidth, TILE_DIMENSIONS, &D::tileWidth, C::MultipleOf8, E::Tiled, R::FirstPass, false, NONE32),
    u32(tag::TileLength, TILE_DIMENSIONS, &D::tileLength, C::MultipleOf8, E::Tiled, R::FirstPass, false, NONE32),
    array(tag::TileOffsets, TILE_OFFSETS, &D::stripOffset),
    array(tag::TileByteCounts, TILE_BYTE_COUNTS, &D::stripByteCount),
    u32(tag::BadFaxLines, BAD_FAX_LINES, &D::badFaxLines, C::None, E::None, R::Value, false, 0),
    u16(tag::CleanFaxData, CLEAN_FAX_DATA, &D::cleanFaxData, C::None, R::Value, false, 0),
    u16(tag::ConsecutiveBadFaxLines, BAD_FAX_RUN, &D::badFaxRun, C::None, R::Value, false, 0),
    u16(tag::ExtraSamples, EXTRA_SAMPLES, &D::extraSamples, C::None, R::FirstPass, false, 0),
    u16(tag::Matteing, MATTEING, &D::matteing, C::None, R::Value, false, 0),
    u16(tag::DataType, DATA_TYPE, &D::dataType, C::AtMostThree, R::PerSample, true, 0),
    u32(tag::ImageDepth, IMAGE_DEPTH, &D::imageDepth, C::None, E::None, R::FirstPass, true, 1),
    u32(tag::TileDepth, TILE_DEPTH, &D::tileDepth, C::NonZero, E::None, R::FirstPass, true, 1),
};
// clang-format on

}  // namespace fields

inline constexpr RowIndex fieldRowIndex = RowIndex::of(fields::rows, fields::FIELD_ROWS);

// The row of tag (low 16 bits compared), or null for a tag outside the table: one look into
// the index.
[[nodiscard]] inline const FieldRow* findFieldRow(uint32_t tag)
{
    const uint8_t row = fieldRowIndex.find(tag);
    return row == RowIndex::NO_ROW ? nullptr : &fields::rows[row];
}

// The row of a tag of the table, for use when compiling.
constexpr const FieldRow& rowOf(uint16_t tag) { return fields::rows[fieldRowIndex.find(tag)]; }

#endif
