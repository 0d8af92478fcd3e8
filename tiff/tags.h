// TIFF tag numbers, field types and the field bits of the directory record.
#ifndef TIFF_TAGS_H
#define TIFF_TAGS_H

#include <cstdint>

namespace tag {
// TIFF 6.0 names (section 8 and the appendix A list), plus the four tags from 32995 on.
constexpr uint16_t NewSubfileType = 254;
constexpr uint16_t SubfileType = 255;
constexpr uint16_t ImageWidth = 256;
constexpr uint16_t ImageLength = 257;
constexpr uint16_t BitsPerSample = 258;
constexpr uint16_t Compression = 259;
constexpr uint16_t PhotometricInterpretation = 262;
constexpr uint16_t Threshholding = 263;
constexpr uint16_t FillOrder = 266;
constexpr uint16_t DocumentName = 269;
constexpr uint16_t ImageDescription = 270;
constexpr uint16_t Make = 271;
constexpr uint16_t Model = 272;
constexpr uint16_t StripOffsets = 273;
constexpr uint16_t Orientation = 274;
constexpr uint16_t SamplesPerPixel = 277;
constexpr uint16_t RowsPerStrip = 278;
constexpr uint16_t StripByteCounts = 279;
constexpr uint16_t MinSampleValue = 280;
constexpr uint16_t MaxSampleValue = 281;
constexpr uint16_t XResolution = 282;
constexpr uint16_t YResolution = 283;
constexpr uint16_t PlanarConfiguration = 284;
constexpr uint16_t PageName = 285;
constexpr uint16_t XPosition = 286;
constexpr uint16_t YPosition = 287;
constexpr uint16_t T4Options = 292;
constexpr uint16_t T6Options = 293;
constexpr uint16_t ResolutionUnit = 296;
constexpr uint16_t PageNumber = 297;
constexpr uint16_t TransferFunction = 301;
constexpr uint16_t Software = 305;
constexpr uint16_t DateTime = 306;
constexpr uint16_t Artist = 315;
constexpr uint16_t HostComputer = 316;
constexpr uint16_t Predictor = 317;
constexpr uint16_t ColorMap = 320;
constexpr uint16_t HalftoneHints = 321;
constexpr uint16_t TileWidth = 322;
constexpr uint16_t TileLength = 323;
constexpr uint16_t TileOffsets = 324;
constexpr uint16_t TileByteCounts = 325;
constexpr uint16_t BadFaxLines = 326;
constexpr uint16_t CleanFaxData = 327;
constexpr uint16_t ConsecutiveBadFaxLines = 328;
constexpr uint16_t InkSet = 332;
constexpr uint16_t ExtraSamples = 338;
constexpr uint16_t Matteing = 32995;
constexpr uint16_t DataType = 32996;
constexpr uint16_t ImageDepth = 32997;
constexpr uint16_t TileDepth = 32998;
}  // namespace tag

// TIFF field types (TIFF 6.0 section 2). The reader knows 1 to 5; 6 to 12 are sized only for
// the byte-count estimate.
enum TiffType : uint16_t {
    NOTYPE = 0,
    BYTE = 1,
    ASCII = 2,
    SHORT = 3,
    LONG = 4,
    RATIONAL = 5,
};
constexpr uint32_t typeSizes[6] = {1, 1, 1, 2, 4, 8};

// Bytes per value of any type number, for sizing entries the reader does not otherwise read:
// typeSizes for 0 to 5, the TIFF 6.0 sizes of SBYTE, UNDEFINED, SSHORT, SLONG, SRATIONAL,
// FLOAT and DOUBLE for 6 to 12, and 0 for types no TIFF version defines.
constexpr uint32_t anyTypeSize(uint16_t type)
{
    constexpr uint32_t sizes[13] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < 13 ? sizes[type] : 0;
}
static_assert(anyTypeSize(0) == typeSizes[0] && anyTypeSize(1) == typeSizes[1] &&
                  anyTypeSize(2) == typeSizes[2] && anyTypeSize(3) == typeSizes[3] &&
                  anyTypeSize(4) == typeSizes[4] && anyTypeSize(5) == typeSizes[5],
              "anyTypeSize extends typeSizes");

// Field bits of TiffDirectory::fieldsSet. Bit 2 and bits 45 to 63 belong to no tag.
enum FieldBit : uint16_t {
    IMAGE_DIMENSIONS = 0,
    TILE_DIMENSIONS = 1,
    RESOLUTION = 3,
    POSITION = 4,
    SUBFILE_TYPE = 5,
    BITS_PER_SAMPLE = 6,
    COMPRESSION = 7,
    PHOTOMETRIC = 8,
    THRESHOLDING = 9,
    FILL_ORDER = 10,
    DOCUMENT_NAME = 11,
    IMAGE_DESCRIPTION = 12,
    MAKE = 13,
    MODEL = 14,
    ORIENTATION = 15,
    SAMPLES_PER_PIXEL = 16,
    ROWS_PER_STRIP = 17,
    MIN_SAMPLE_VALUE = 18,
    MAX_SAMPLE_VALUE = 19,
    PLANAR_CONFIG = 20,
    PAGE_NAME = 21,
    GROUP3_OPTIONS = 22,
    GROUP4_OPTIONS = 23,
    RESOLUTION_UNIT = 24,
    PAGE_NUMBER = 25,
    STRIP_BYTE_COUNTS = 26,
    STRIP_OFFSETS = 27,
    COLORMAP = 28,
    PREDICTOR = 29,
    ARTIST = 30,
    DATE_TIME = 31,
    HOST_COMPUTER = 32,
    SOFTWARE = 33,
    MATTEING = 34,
    BAD_FAX_LINES = 35,
    CLEAN_FAX_DATA = 36,
    BAD_FAX_RUN = 37,
    DATA_TYPE = 38,
    IMAGE_DEPTH = 39,
    TILE_DEPTH = 40,
    HALFTONE_HINTS = 41,
    TILE_BYTE_COUNTS = 42,
    TILE_OFFSETS = 43,
    EXTRA_SAMPLES = 44,
};

#endif
