#include "directory.h"

#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "tag_table.h"
#include "tags.h"
#include "tiff_file.h"

namespace {

// The field that holds a tag's text, or null for tags that are not texts.
char** textField(TiffDirectory& d, uint16_t t)
{
    switch (t) {
    case tag::DocumentName: return &d.documentName;
    case tag::ImageDescription: return &d.imageDescription;
    case tag::Make: return &d.make;
    case tag::Model: return &d.model;
    case tag::PageName: return &d.pageName;
    case tag::Software: return &d.software;
    case tag::DateTime: return &d.dateTime;
    case tag::Artist: return &d.artist;
    case tag::HostComputer: return &d.hostComputer;
    default: return nullptr;
    }
}

// The 16-bit fields stored without a check (their low 16 bits) and read back zero-extended.
uint16_t* plainShortField(TiffDirectory& d, uint16_t t)
{
    switch (t) {
    case tag::NewSubfileType: return &d.subfileType;
    case tag::BitsPerSample: return &d.bitsPerSample;
    case tag::Compression: return &d.compression;
    case tag::PhotometricInterpretation: return &d.photometric;
    case tag::Threshholding: return &d.thresholding;
    case tag::Predictor: return &d.predictor;
    case tag::CleanFaxData: return &d.cleanFaxData;
    case tag::ConsecutiveBadFaxLines: return &d.badFaxRun;
    case tag::ExtraSamples: return &d.extraSamples;
    case tag::Matteing: return &d.matteing;
    default: return nullptr;
    }
}

// 16-bit fields whose values setField checks.
uint16_t* checkedShortField(TiffDirectory& d, uint16_t t)
{
    switch (t) {
    case tag::FillOrder: return &d.fillOrder;
    case tag::Orientation: return &d.orientation;
    case tag::SamplesPerPixel: return &d.samplesPerPixel;
    case tag::PlanarConfiguration: return &d.planarConfig;
    case tag::ResolutionUnit: return &d.resolutionUnit;
    case tag::DataType: return &d.dataType;
    default: return nullptr;
    }
}

// 32-bit fields read back as they are.
uint32_t* longField(TiffDirectory& d, uint16_t t)
{
    switch (t) {
    case tag::ImageWidth: return &d.imageWidth;
    case tag::ImageLength: return &d.imageLength;
    case tag::T4Options: return &d.group3Options;
    case tag::T6Options: return &d.group4Options;
    case tag::BadFaxLines: return &d.badFaxLines;
    case tag::ImageDepth: return &d.imageDepth;
    case tag::MinSampleValue: return &d.minSampleValue;
    case tag::MaxSampleValue: return &d.maxSampleValue;
    case tag::RowsPerStrip: return &d.rowsPerStrip;
    case tag::TileWidth: return &d.tileWidth;
    case tag::TileLength: return &d.tileLength;
    case tag::TileDepth: return &d.tileDepth;
    default: return nullptr;
    }
}

float* floatField(TiffDirectory& d, uint16_t t)
{
    switch (t) {
    case tag::XResolution: return &d.xResolution;
    case tag::YResolution: return &d.yResolution;
    case tag::XPosition: return &d.xPosition;
    case tag::YPosition: return &d.yPosition;
    default: return nullptr;
    }
}

uint16_t* pairField(TiffDirectory& d, uint16_t t)
{
    if (t == tag::PageNumber) return d.pageNumber;
    if (t == tag::HalftoneHints) return d.halftoneHints;
    return nullptr;
}

// A copy of text in the record's storage, or null when text is null or memory is exhausted.
char* copyText(TiffFile* tif, const char* text)
{
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(storageTake(tif->dirStorage, uint64_t{length} + 1));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

uint16_t* copyChannel(TiffFile* tif, const uint16_t* channel, uint32_t entries)
{
    if (channel == nullptr) return nullptr;
    auto* copy =
        static_cast<uint16_t*>(storageTake(tif->dirStorage, uint64_t{entries} * sizeof(uint16_t)));
    if (copy != nullptr) std::memcpy(copy, channel, entries * sizeof(uint16_t));
    return copy;
}

// Colormaps are kept to 16 bits per sample: 2^16 entries per channel at most.
constexpr unsigned MAX_COLORMAP_BITS = 16;

// Checks and stores one integer; false when refused or not an integer tag, with nothing
// changed.
bool storeInteger(TiffFile* tif, uint16_t t, uint32_t value)
{
    TiffDirectory& d = tif->dir;
    if (uint16_t* field = plainShortField(d, t)) {
        *field = static_cast<uint16_t>(value);
        return true;
    }
    if (uint16_t* field = checkedShortField(d, t)) {
        const auto v = static_cast<int32_t>(value);  // the checks compare signed
        switch (t) {
        case tag::FillOrder:
        case tag::PlanarConfiguration:
            if (v != 1 && v != 2) return false;
            break;
        case tag::Orientation:
            // Out of range: accepted and marked present, the value kept.
            if (v < 1 || v > 8) return true;
            break;
        case tag::SamplesPerPixel:
            // Per-sample values are read into four slots: only 1 to 4 samples are taken.
            if (v < 1 || v > 4) return false;
            break;
        case tag::ResolutionUnit:
            if (v < 1 || v > 3) return false;
            break;
        case tag::DataType:
            if (value > 3) return false;
            break;
        }
        *field = static_cast<uint16_t>(v);
        return true;
    }
    if (uint32_t* field = longField(d, t)) {
        const uint32_t v = value;
        switch (t) {
        case tag::MinSampleValue:
        case tag::MaxSampleValue: *field = v & 0xFFFF; return true;
        case tag::RowsPerStrip:
            if (v == 0) return false;
            d.rowsPerStrip = v;
            d.tileLength = v;
            d.tileWidth = d.imageWidth;
            return true;
        case tag::TileWidth:
        case tag::TileLength:
            if ((v & 7) != 0) return false;
            *field = v;
            tif->flags |= IS_TILED;
            return true;
        case tag::TileDepth:
            if (v == 0) return false;
            break;
        }
        *field = v;
        return true;
    }
    return false;
}

bool isIntegerTag(TiffDirectory& d, uint16_t t)
{
    return plainShortField(d, t) || checkedShortField(d, t) || longField(d, t);
}

// Checks and stores one value; false when refused, with nothing changed.
bool storeValue(TiffFile* tif, uint16_t t, va_list ap)
{
    TiffDirectory& d = tif->dir;
    if (isIntegerTag(d, t)) return storeInteger(tif, t, va_arg(ap, uint32_t));
    if (float* field = floatField(d, t)) {
        *field = static_cast<float>(va_arg(ap, double));
        return true;
    }
    if (char** field = textField(d, t)) {
        // The copy is new storage: the text given may be the field's own, which stays intact.
        *field = copyText(tif, va_arg(ap, const char*));
        return true;
    }
    if (uint16_t* pair = pairField(d, t)) {
        pair[0] = static_cast<uint16_t>(va_arg(ap, uint32_t));
        pair[1] = static_cast<uint16_t>(va_arg(ap, uint32_t));
        return true;
    }
    if (t == tag::ColorMap) {
        if (d.bitsPerSample > MAX_COLORMAP_BITS) return false;
        const uint32_t entries = 1u << d.bitsPerSample;
        for (uint16_t*& channel : d.colormap)
            channel = copyChannel(tif, va_arg(ap, const uint16_t*), entries);
        d.colormapLength = entries;
        return true;
    }
    // StripOffsets, StripByteCounts, TileOffsets, TileByteCounts: only the directory reader
    // stores them. SubfileType and tags outside the table: refused.
    return false;
}

// Marks a stored tag present; every tag stored has a row.
int markPresent(TiffFile* tif, uint16_t t)
{
    const TagInfo* info = findTagInfo(t);
    if (info == nullptr) return 0;
    setFieldBit(tif->dir, info->fieldBit);
    return 1;
}

// Writes the outs of a present field. The field bit has been checked.
void deliverValue(TiffDirectory& d, uint16_t t, va_list ap)
{
    if (uint16_t* field = plainShortField(d, t)) {
        *va_arg(ap, uint32_t*) = *field;
    } else if (uint16_t* field = checkedShortField(d, t)) {
        *va_arg(ap, uint32_t*) = *field;
    } else if (uint32_t* field = longField(d, t)) {
        *va_arg(ap, uint32_t*) = *field;
    } else if (float* field = floatField(d, t)) {
        *va_arg(ap, float*) = *field;
    } else if (char** field = textField(d, t)) {
        *va_arg(ap, char**) = *field;
    } else if (uint16_t* pair = pairField(d, t)) {
        *va_arg(ap, uint32_t*) = pair[0];
        *va_arg(ap, uint32_t*) = pair[1];
    } else if (t == tag::ColorMap) {
        for (uint16_t* channel : d.colormap) *va_arg(ap, uint16_t**) = channel;
    } else if (t == tag::StripOffsets || t == tag::TileOffsets) {
        *va_arg(ap, uint32_t**) = d.stripOffset;
    } else if (t == tag::StripByteCounts || t == tag::TileByteCounts) {
        *va_arg(ap, uint32_t**) = d.stripByteCount;
    }
    // SubfileType: present through the bit it shares with NewSubfileType; nothing to write.
}

int getFieldList(TiffFile* tif, uint32_t tag, va_list ap)
{
    const TagInfo* info = findTagInfo(tag);
    if (info == nullptr || !fieldIsSet(tif->dir, info->fieldBit)) return 0;
    deliverValue(tif->dir, info->tag, ap);
    return 1;
}

// Tags whose absent value getFieldDefaulted delivers: the field's current value.
bool hasDefault(uint16_t t)
{
    switch (t) {
    case tag::NewSubfileType:
    case tag::BitsPerSample:
    case tag::Threshholding:
    case tag::FillOrder:
    case tag::Orientation:
    case tag::SamplesPerPixel:
    case tag::RowsPerStrip:
    case tag::MinSampleValue:
    case tag::MaxSampleValue:
    case tag::PlanarConfiguration:
    case tag::T6Options:
    case tag::ResolutionUnit:
    case tag::Predictor:
    case tag::DataType:
    case tag::ImageDepth:
    case tag::TileDepth: return true;
    default: return false;
    }
}

}  // namespace

int setField(TiffFile* tif, uint32_t tag, ...)
{
    const uint16_t t = static_cast<uint16_t>(tag);
    va_list ap;
    va_start(ap, tag);
    const bool stored = storeValue(tif, t, ap);
    va_end(ap);
    return stored ? markPresent(tif, t) : 0;
}

int setIntegerField(TiffFile* tif, uint32_t tag, uint32_t value)
{
    const uint16_t t = static_cast<uint16_t>(tag);
    return storeInteger(tif, t, value) ? markPresent(tif, t) : 0;
}

int setRealField(TiffFile* tif, uint32_t tag, double value)
{
    const uint16_t t = static_cast<uint16_t>(tag);
    float* field = floatField(tif->dir, t);
    if (field == nullptr) return 0;
    *field = static_cast<float>(value);
    return markPresent(tif, t);
}

int getField(TiffFile* tif, uint32_t tag, ...)
{
    va_list ap;
    va_start(ap, tag);
    const int present = getFieldList(tif, tag, ap);
    va_end(ap);
    return present;
}

int getFieldDefaulted(TiffFile* tif, uint32_t tag, ...)
{
    va_list ap;
    va_start(ap, tag);
    int delivered = getFieldList(tif, tag, ap);
    va_end(ap);
    if (delivered) return 1;

    const uint16_t t = static_cast<uint16_t>(tag);
    if (!hasDefault(t)) return 0;
    TiffDirectory& d = tif->dir;
    uint32_t value = 0;
    if (uint16_t* field = plainShortField(d, t)) value = *field;
    else if (uint16_t* field = checkedShortField(d, t)) value = *field;
    else if (uint32_t* field = longField(d, t)) value = *field;
    va_start(ap, tag);
    *va_arg(ap, uint32_t*) = value;
    va_end(ap);
    return 1;
}

FieldKind fieldKind(uint32_t tag)
{
    const TagInfo* info = findTagInfo(tag);
    if (info == nullptr) return FieldKind::Unknown;
    const uint16_t t = info->tag;
    TiffDirectory probe{};
    if (plainShortField(probe, t) || checkedShortField(probe, t) || longField(probe, t))
        return FieldKind::Integer;
    if (floatField(probe, t)) return FieldKind::Real;
    if (textField(probe, t)) return FieldKind::Text;
    if (pairField(probe, t)) return FieldKind::Pair;
    if (t == tag::ColorMap) return FieldKind::ColorMap;
    if (t == tag::SubfileType) return FieldKind::Flag;
    return FieldKind::Array;
}

int defaultDirectory(TiffFile* tif)
{
    TiffDirectory& d = tif->dir;
    std::memset(&d, 0, sizeof d);
    d.bitsPerSample = 1;
    d.thresholding = 1;
    d.fillOrder = 1;
    d.orientation = 1;
    d.samplesPerPixel = 1;
    d.predictor = 1;
    d.rowsPerStrip = NONE32;
    d.tileWidth = NONE32;
    d.tileLength = NONE32;
    d.tileDepth = 1;
    d.imageDepth = 1;
    d.resolutionUnit = 2;
    d.dataType = 0;
    (void)setField(tif, tag::Compression, 1u);
    return 1;
}

int adoptText(TiffFile* tif, uint32_t tag, char* text)
{
    char** field = textField(tif->dir, static_cast<uint16_t>(tag));
    const TagInfo* info = findTagInfo(tag);
    if (field == nullptr || info == nullptr) return 0;
    *field = text;
    setFieldBit(tif->dir, info->fieldBit);
    return 1;
}

void adoptColorMap(TiffFile* tif, uint16_t* values, uint32_t entries)
{
    TiffDirectory& d = tif->dir;
    for (int c = 0; c < 3; ++c) d.colormap[c] = values != nullptr ? values + c * entries : nullptr;
    d.colormapLength = entries;
    setFieldBit(d, COLORMAP);
}

void freeDirectory(TiffFile* tif)
{
    TiffDirectory& d = tif->dir;
    for (uint16_t*& channel : d.colormap) channel = nullptr;
    for (char** text : {&d.documentName, &d.artist, &d.dateTime, &d.hostComputer,
                        &d.imageDescription, &d.make, &d.model, &d.software, &d.pageName})
        *text = nullptr;
    d.stripOffset = nullptr;
    d.stripByteCount = nullptr;
    storageRelease(tif->dirStorage);
}
