// The directory record: decoded tag values of the current directory, and the variadic field
// accessors through which they are stored and read.
#ifndef TIFF_DIRECTORY_H
#define TIFF_DIRECTORY_H

#include <cstdint>

struct TiffFile;

struct TiffDirectory {
    uint32_t fieldsSet[2];  // bit b is bit (b mod 32) of word b / 32
    uint32_t imageWidth;
    uint32_t imageLength;
    uint32_t imageDepth;
    uint32_t tileWidth;  // 0xFFFFFFFF while unknown; a strip is a tile as wide as the image
    uint32_t tileLength;
    uint32_t tileDepth;
    uint16_t subfileType;
    uint16_t bitsPerSample;
    uint16_t dataType;
    uint16_t compression;
    uint16_t photometric;
    uint16_t thresholding;
    uint16_t fillOrder;
    uint16_t orientation;
    uint16_t samplesPerPixel;
    uint16_t predictor;
    uint32_t rowsPerStrip;  // 0xFFFFFFFF: all rows in one strip
    uint32_t minSampleValue;
    uint32_t maxSampleValue;
    float xResolution;
    float yResolution;
    uint16_t resolutionUnit;
    uint16_t planarConfig;
    float xPosition;
    float yPosition;
    uint32_t group3Options;
    uint32_t group4Options;
    uint16_t pageNumber[2];
    uint16_t matteing;
    uint16_t cleanFaxData;
    uint16_t badFaxRun;
    uint32_t badFaxLines;
    uint16_t* colormap[3];    // red, green, blue; 2^bitsPerSample entries each, as set
    uint32_t colormapLength;  // entries per channel, recorded when the ColorMap was set
    uint16_t* colormapCopy;   // colorMapCopyRoom's room, once taken
    uint16_t halftoneHints[2];
    char* documentName;
    char* artist;
    char* dateTime;
    char* hostComputer;
    char* imageDescription;
    char* make;
    char* model;
    char* software;
    char* pageName;
    uint32_t stripsPerImage;  // strips or tiles in one sample plane
    uint32_t nStrips;         // entries of stripOffset and stripByteCount
    uint32_t* stripOffset;    // StripOffsets, or TileOffsets for a tiled image
    uint32_t* stripByteCount;
    uint16_t extraSamples;
};

inline bool fieldIsSet(const TiffDirectory& d, unsigned bit)
{
    return (d.fieldsSet[bit / 32] >> (bit % 32)) & 1u;
}
inline void setFieldBit(TiffDirectory& d, unsigned bit)
{
    d.fieldsSet[bit / 32] |= 1u << (bit % 32);
}

// Colormaps are kept to 16 bits per sample: 2^16 entries per channel at most.
constexpr unsigned MAX_COLORMAP_BITS = 16;

// Stores one tag's value; the arguments after the tag depend on it (32-bit integers, a double
// for the four rationals, a NUL-terminated text, two integers for PageNumber and
// HalftoneHints, three uint16_t arrays for ColorMap). 1 stored, 0 refused and nothing changed.
// Texts and colormap channels are copied into the record's storage (tif->dirStorage); a copy
// that cannot be made leaves its field null, still present.
[[nodiscard]] int setField(TiffFile* tif, uint32_t tag, ...);

// setField for a tag that takes one integer, or one rational (as a double), without the
// variable argument list: the same checks and results; a tag of another kind is refused.
[[nodiscard]] int setIntegerField(TiffFile* tif, uint32_t tag, uint32_t value);
[[nodiscard]] int setRealField(TiffFile* tif, uint32_t tag, double value);

// setIntegerField, setRealField and adoptText for a field row the caller holds already:
// tiff/field_store.h.

// Reads one tag's value into the out pointers the tag takes (uint32_t* for every integer,
// float* for rationals, char** for texts, uint16_t** per ColorMap channel, uint32_t** for the
// strip arrays). 1 present, 0 absent and nothing written. Texts and arrays are lent, not given.
[[nodiscard]] int getField(TiffFile* tif, uint32_t tag, ...);

// As getField, and for tags with a default value delivers the field's current value when the
// tag is absent.
[[nodiscard]] int getFieldDefaulted(TiffFile* tif, uint32_t tag, ...);

// What getField writes for a tag: its out pointers, by kind.
enum class FieldKind {
    Unknown,   // not in the tag table: getField reports it absent
    Integer,   // one uint32_t*
    Real,      // one float*
    Text,      // one char**
    Array,     // one uint32_t** (strip or tile offsets, byte counts)
    Pair,      // two uint32_t*
    ColorMap,  // three uint16_t**
    Flag,      // none: SubfileType, present through NewSubfileType's bit
};
FieldKind fieldKind(uint32_t tag);

// One field's value with its kind, as getField writes it through its out pointers.
struct FieldValue {
    FieldKind kind;
    union {
        uint32_t integer;
        float real;
        char* text;
        uint32_t* array;
        uint32_t pair[2];
        uint16_t* channels[3];  // ColorMap: red, green, blue
    };
};

// getField and getFieldDefaulted without the variable argument list: the tag's kind and value
// into *value. 1 delivered, 0 none (*value untouched). A Flag delivers its kind alone.
[[nodiscard]] int getFieldValue(TiffFile* tif, uint32_t tag, FieldValue* value);
[[nodiscard]] int getFieldValueDefaulted(TiffFile* tif, uint32_t tag, FieldValue* value);

// Resets the record to its defaults, Compression 1 the only field present. Leaves the
// record's storage alone: texts and arrays taken from it stay taken until it is reset.
int defaultDirectory(TiffFile* tif);

// Forgets the texts, colormap channels and strip arrays (their pointers become null) and frees
// the record's storage; field bits stay as they are.
void freeDirectory(TiffFile* tif);

// For the directory reader, which reads values straight into the record's storage: a text
// tag's field takes text (the storage's, or null) as it is, and is marked present. 0 for a
// tag that is not a text.
[[nodiscard]] int adoptText(TiffFile* tif, uint32_t tag, char* text);

// Room in the record's storage for a copy of the ColorMap, 3 x colormapLength values, for a
// caller that lends the map in another form until the directory changes: taken once per
// directory, the same room after. The directory reader makes room for it beside the map, so
// that taking it allocates nothing. Null without memory.
[[nodiscard]] uint16_t* colorMapCopyRoom(TiffFile* tif);

// The ColorMap takes the three channels of `entries` values each, red, green and blue one
// after another in values (the storage's; null leaves every channel null), and is marked
// present.
void adoptColorMap(TiffFile* tif, uint16_t* values, uint32_t entries);

#endif
