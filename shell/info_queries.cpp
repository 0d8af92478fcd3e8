// getInfo: TIFF tag values by tag number, a few shaped for the host, and the host's own keys.
#include <cstring>

#include "tiff/tiff.h"
#include "tiff_image_reader.h"

namespace {

// Host keys.
constexpr uint32_t FIRST_HOST_KEY = 0x4000;

constexpr const char* compressionNames[7] = {
    "UNCOMPRESSED",
    "CCITT G3 1D BYTE-ALIGN",
    "CCITT G3 1D EOL LEAD-EOL",
    "CCITT G4 2D",
    "TIFF LZW",
    "MACPAINT PACKBITS",
    "UNSUPPORTED",
};

// Transform codes by Orientation (TIFF 6.0 section 8): bit 0 mirrors left and right, bit 1
// top and bottom, bit 2 then exchanges rows and columns.
constexpr uint32_t orientationCodes[9] = {0, 0, 1, 3, 2, 4, 6, 7, 5};

// The slot takes integers and floats in its first four bytes, pointers whole.
void writeInteger(void* out, uint32_t value) { std::memcpy(out, &value, sizeof value); }
void writeReal(void* out, float value) { std::memcpy(out, &value, sizeof value); }
void writePointer(void* out, const void* value) { std::memcpy(out, &value, sizeof value); }

// The compressionNames index of a Compression value, or -1 when the host cannot be told.
int compressionIndex(TiffFile* tif, uint32_t compression)
{
    switch (compression) {
    case 1: return 0;
    case 2: return 1;
    case 3: {
        uint32_t options = 0;
        (void)getField(tif, tag::T4Options, &options);
        return (options & 1) ? 6 : 2;  // two-dimensional coding is not supported
    }
    case 4: return 3;
    case 5: return 4;
    case 32771: return 6;
    case 32773: return 5;
    default: return -1;
    }
}

}  // namespace

int32_t TiffImageReader::answerCompression(void* out)
{
    TiffFile* tif = tiffFile;
    uint32_t fillOrder = 0;
    const bool lsbFirst = getField(tif, tag::FillOrder, &fillOrder) && fillOrder == 2;
    uint32_t compression = 0;
    int index = 0;
    bool predictor = false;
    if (getField(tif, tag::Compression, &compression)) {
        index = compressionIndex(tif, compression);
        if (index < 0) return 0;
        uint32_t value = 0;
        predictor = compression == 5 && getField(tif, tag::Predictor, &value) && value == 2;
    }
    char* text = compressionText;
    const char* parts[3] = {compressionNames[index], lsbFirst ? " LSB-TO-MSB" : "",
                            predictor ? " PREDICTOR" : ""};
    size_t length = 0;
    for (const char* part : parts) {
        const size_t n = std::strlen(part);
        std::memcpy(text + length, part, n);
        length += n;
    }
    text[length] = '\0';
    writePointer(out, text);
    return 1;
}

int32_t TiffImageReader::answerColorMap(void* out)
{
    TiffFile* tif = tiffFile;
    uint16_t* channels[3];
    uint32_t bits = 0;
    if (!getField(tif, tag::ColorMap, &channels[0], &channels[1], &channels[2])) return 0;
    if (!getField(tif, tag::BitsPerSample, &bits)) return 0;
    // The copy holds 256 entries per channel; the channels must match the depth now standing.
    if (bits > 8) return 0;
    const uint32_t n = 1u << bits;
    if (tif->dir.colormapLength != n) return 0;
    for (const uint16_t* channel : channels)
        if (channel == nullptr) return 0;

    bool eightBit = true;
    for (int c = 0; c < 3; ++c) {
        std::memcpy(colorMapCopy + c * n, channels[c], n * sizeof(uint16_t));
        for (uint32_t i = 0; i < n; ++i) eightBit = eightBit && channels[c][i] < 256;
    }
    // Colormaps written with 8-bit entries are widened to the 16 bits TIFF 6.0 prescribes.
    if (eightBit)
        for (uint32_t i = 0; i < 3 * n; ++i)
            colorMapCopy[i] = static_cast<uint16_t>(colorMapCopy[i] << 8);
    writePointer(out, colorMapCopy);
    return 1;
}

int32_t TiffImageReader::answerBlockLength(uint32_t key, void* out)
{
    TiffFile* tif = tiffFile;
    const uint32_t asked = isTiled(tif) ? key : tag::RowsPerStrip;
    uint32_t rows = 0;
    if (!getField(tif, asked, &rows)) return 0;
    uint32_t length = 0;
    (void)getField(tif, tag::ImageLength, &length);
    writeInteger(out, rows > length ? length : rows);
    return 1;
}

// Any other tag below 0x4000, as getFieldDefaulted delivers it, written by its kind.
int32_t TiffImageReader::answerTag(uint32_t key, void* out)
{
    TiffFile* tif = tiffFile;
    switch (fieldKind(key)) {
    case FieldKind::Integer: {
        uint32_t value = 0;
        if (!getFieldDefaulted(tif, key, &value)) return 0;
        writeInteger(out, value);
        return 1;
    }
    case FieldKind::Real: {
        float value = 0;
        if (!getFieldDefaulted(tif, key, &value)) return 0;
        writeReal(out, value);
        return 1;
    }
    case FieldKind::Text: {
        char* text = nullptr;
        if (!getFieldDefaulted(tif, key, &text)) return 0;
        writePointer(out, text);
        return 1;
    }
    case FieldKind::Array: {
        uint32_t* values = nullptr;
        if (!getFieldDefaulted(tif, key, &values)) return 0;
        writePointer(out, values);
        return 1;
    }
    case FieldKind::Pair: {
        // One slot: the first value alone.
        uint32_t first = 0, second = 0;
        if (!getFieldDefaulted(tif, key, &first, &second)) return 0;
        writeInteger(out, first);
        return 1;
    }
    case FieldKind::Flag: return getFieldDefaulted(tif, key);
    case FieldKind::ColorMap:  // answered by answerColorMap
    case FieldKind::Unknown: return 0;
    }
    return 0;
}

int32_t TiffImageReader::getInfo(uint32_t key, void* out)
{
    TiffFile* tif = tiffFile;
    if (tif == nullptr) return 0;
    if (key == QV_KEY_IS_COMPRESSED) {  // answered by the result alone
        uint32_t compression = 1;
        (void)getField(tif, tag::Compression, &compression);
        return compression != 1 ? 1 : 0;
    }
    if (out == nullptr) return 0;
    switch (key) {
    case tag::ImageWidth: {
        uint32_t width = 0;
        if (!getField(tif, tag::ImageWidth, &width)) return 0;
        if (reducedMode == 0) fullWidth = width;
        writeInteger(out, width);
        return 1;
    }
    case tag::Compression: return answerCompression(out);
    case tag::Orientation: {
        uint32_t orientation = 0;
        if (!getField(tif, tag::Orientation, &orientation) || orientation < 1 || orientation > 8)
            return 0;
        writeInteger(out, orientationCodes[orientation]);
        return 1;
    }
    case tag::RowsPerStrip:
    case tag::TileLength: return answerBlockLength(key, out);
    case tag::StripByteCounts: {
        uint32_t* counts = nullptr;
        const uint32_t asked = isTiled(tif) ? tag::TileByteCounts : tag::StripByteCounts;
        if (!getField(tif, asked, &counts)) return 0;
        writePointer(out, counts);
        return 1;
    }
    case tag::ResolutionUnit: {
        uint32_t unit = 2;  // inches, the TIFF 6.0 default
        (void)getField(tif, tag::ResolutionUnit, &unit);
        writeInteger(out, unit);
        return 1;
    }
    case tag::ColorMap: return answerColorMap(out);
    case QV_KEY_4102: writeInteger(out, 16); return 1;
    case QV_KEY_410A: writeInteger(out, 1); return 1;
    case QV_KEY_411C: writeInteger(out, 2); return 1;
    case QV_KEY_STORED_IN_STRIPS: writeInteger(out, isTiled(tif) ? 0 : 1); return 1;
    case QV_KEY_PAGE_COUNT:
        pageCount = countPages();
        writeInteger(out, pageCount);
        return 1;
    default: return key < FIRST_HOST_KEY ? answerTag(key, out) : 0;
    }
}
