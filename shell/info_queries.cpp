// getInfo: TIFF tag values by tag number, a few shaped for the host, and the host's own keys.
#include <cstring>

#include "decode/compression_names.h"
#include "tiff/field_rows.h"
#include "tiff/tiff.h"
#include "tiff_image_reader.h"

namespace {

// Host keys.
constexpr uint32_t FIRST_HOST_KEY = 0x4000;

// The tags the host interface names (QvTag) are the core's, and every tag of the core a host
// can ask (those below the host keys) has its name there.
struct TagName {
    QvTag host;
    uint16_t core;
};
// clang-format off
constexpr TagName tagNames[] = {
    {QV_TAG_NEW_SUBFILE_TYPE, tag::NewSubfileType},
    {QV_TAG_SUBFILE_TYPE, tag::SubfileType},
    {QV_TAG_IMAGE_WIDTH, tag::ImageWidth},
    {QV_TAG_IMAGE_LENGTH, tag::ImageLength},
    {QV_TAG_BITS_PER_SAMPLE, tag::BitsPerSample},
    {QV_TAG_COMPRESSION, tag::Compression},
    {QV_TAG_PHOTOMETRIC_INTERPRETATION, tag::PhotometricInterpretation},
    {QV_TAG_THRESHHOLDING, tag::Threshholding},
    {QV_TAG_FILL_ORDER, tag::FillOrder},
    {QV_TAG_DOCUMENT_NAME, tag::DocumentName},
    {QV_TAG_IMAGE_DESCRIPTION, tag::ImageDescription},
    {QV_TAG_MAKE, tag::Make},
    {QV_TAG_MODEL, tag::Model},
    {QV_TAG_STRIP_OFFSETS, tag::StripOffsets},
    {QV_TAG_ORIENTATION, tag::Orientation},
    {QV_TAG_SAMPLES_PER_PIXEL, tag::SamplesPerPixel},
    {QV_TAG_ROWS_PER_STRIP, tag::RowsPerStrip},
    {QV_TAG_STRIP_BYTE_COUNTS, tag::StripByteCounts},
    {QV_TAG_MIN_SAMPLE_VALUE, tag::MinSampleValue},
    {QV_TAG_MAX_SAMPLE_VALUE, tag::MaxSampleValue},
    {QV_TAG_X_RESOLUTION, tag::XResolution},
    {QV_TAG_Y_RESOLUTION, tag::YResolution},
    {QV_TAG_PLANAR_CONFIGURATION, tag::PlanarConfiguration},
    {QV_TAG_PAGE_NAME, tag::PageName},
    {QV_TAG_X_POSITION, tag::XPosition},
    {QV_TAG_Y_POSITION, tag::YPosition},
    {QV_TAG_T4_OPTIONS, tag::T4Options},
    {QV_TAG_T6_OPTIONS, tag::T6Options},
    {QV_TAG_RESOLUTION_UNIT, tag::ResolutionUnit},
    {QV_TAG_PAGE_NUMBER, tag::PageNumber},
    {QV_TAG_SOFTWARE, tag::Software},
    {QV_TAG_DATE_TIME, tag::DateTime},
    {QV_TAG_ARTIST, tag::Artist},
    {QV_TAG_HOST_COMPUTER, tag::HostComputer},
    {QV_TAG_PREDICTOR, tag::Predictor},
    {QV_TAG_COLOR_MAP, tag::ColorMap},
    {QV_TAG_HALFTONE_HINTS, tag::HalftoneHints},
    {QV_TAG_TILE_WIDTH, tag::TileWidth},
    {QV_TAG_TILE_LENGTH, tag::TileLength},
    {QV_TAG_TILE_OFFSETS, tag::TileOffsets},
    {QV_TAG_TILE_BYTE_COUNTS, tag::TileByteCounts},
    {QV_TAG_BAD_FAX_LINES, tag::BadFaxLines},
    {QV_TAG_CLEAN_FAX_DATA, tag::CleanFaxData},
    {QV_TAG_CONSECUTIVE_BAD_FAX_LINES, tag::ConsecutiveBadFaxLines},
    {QV_TAG_EXTRA_SAMPLES, tag::ExtraSamples},
};
// clang-format on

constexpr bool hostTagsAreTheCores()
{
    // One direction of the check: each pair must hold the same number, because getInfo passes a
    // host's key to the core without translating it.
    for (const TagName& name : tagNames)
        if (static_cast<uint32_t>(name.host) != name.core) return false;
    // The other direction: a field row below 0x4000 that no pair names stops the build, so a tag
    // added to the core needs its QvTag and its line in tagNames.
    for (const FieldRow& row : fields::rows) {
        if (row.tag >= FIRST_HOST_KEY) continue;
        bool named = false;
        for (const TagName& name : tagNames) named = named || name.core == row.tag;
        if (!named) return false;
    }
    return true;
}
static_assert(hostTagsAreTheCores(), "QvTag in qv_interfaces.h and tiff/tags.h differ");

// Transform codes by Orientation (TIFF 6.0 section 8): bit 0 mirrors left and right, bit 1
// top and bottom, bit 2 then exchanges rows and columns.
constexpr uint32_t orientationCodes[9] = {0, 0, 1, 3, 2, 4, 6, 7, 5};

// The slot takes integers and floats in its first four bytes, pointers whole.
void writeInteger(void* out, uint32_t value) { std::memcpy(out, &value, sizeof value); }
void writeReal(void* out, float value) { std::memcpy(out, &value, sizeof value); }
// Copies the address itself, 4 bytes in a 32-bit build and 8 in a 64-bit one, so out must have
// room for a pointer. What it points to stays with its owner.
void writePointer(void* out, const void* value) { std::memcpy(out, &value, sizeof value); }

// The name of a Compression value, or null when the host cannot be told.
const char* compressionName(TiffFile* tif, uint32_t compression)
{
    using qvnames::CompressionName;
    // Two kinds of refusal differ here: a value listed as Unsupported still gives the host a text,
    // while an unlisted one gives null, which makes answerCompression answer 0.
    switch (compression) {
    case 1: return qvnames::compressionName(CompressionName::Uncompressed);
    case 2: return qvnames::compressionName(CompressionName::ModifiedHuffman);
    case 3: {
        // Stays 0 when the tag is absent, which reads as one-dimensional coding. Bit 0 alone
        // decides: options 4 gives T4, options 5 gives Unsupported.
        uint32_t options = 0;
        (void)getField(tif, tag::T4Options, &options);
        // Two-dimensional coding is not supported.
        return qvnames::compressionName((options & 1) ? CompressionName::Unsupported
                                                      : CompressionName::T4);
    }
    case 4: return qvnames::compressionName(CompressionName::T6);
    case 5: return qvnames::compressionName(CompressionName::Lzw);
    case 32771: return qvnames::compressionName(CompressionName::Unsupported);
    case 32773: return qvnames::compressionName(CompressionName::PackBits);
    default: return nullptr;
    }
}

}  // namespace

// Joins the compression's name and up to two suffixes into the reader's own compressionText and
// lends that buffer to the host. The next call writes over it, so a host that needs the text
// longer must copy it. A file without the Compression tag is answered as uncompressed.
int32_t TiffImageReader::answerCompression(void* out)
{
    TiffFile* tif = tiffFile;
    FieldValue value;
    // Worked out first because value is used again for the Compression and Predictor queries
    // below.
    const bool lsbFirst = getFieldValue(tif, tag::FillOrder, &value) && value.integer == 2;
    const char* name = qvnames::compressionName(qvnames::CompressionName::Uncompressed);
    bool predictor = false;
    if (getFieldValue(tif, tag::Compression, &value)) {
        // Copied out of value, since the Predictor query two steps on overwrites it.
        const uint32_t compression = value.integer;
        name = compressionName(tif, compression);
        if (name == nullptr) return 0;
        // The suffix is added for LZW (5) with Predictor 2; with another compression the Predictor
        // tag is not even read.
        predictor =
            compression == 5 && getFieldValue(tif, tag::Predictor, &value) && value.integer == 2;
    }
    char* text = compressionText;
    const char* parts[3] = {name, lsbFirst ? qvnames::LSB_TO_MSB_SUFFIX : "",
                            predictor ? qvnames::PREDICTOR_SUFFIX : ""};
    // The lengths are not compared with the buffer's size, so compressionText must hold the
    // longest name, both suffixes and the final zero. Check this when a name or suffix grows.
    size_t length = 0;
    for (const char* part : parts) {
        const size_t n = std::strlen(part);
        std::memcpy(text + length, part, n);
        length += n;
    }
    // The parts are copied without their terminators, so the joined text gets its own here.
    text[length] = '\0';
    writePointer(out, text);
    return 1;
}

// Turns the core's three separate channels into one block, all red entries, then green, then blue,
// as pnmRow in the example reads it. With 4 bits each channel has 16 entries, so the green of
// index 5 is at 1 x 16 + 5 = 21.
int32_t TiffImageReader::answerColorMap(void* out)
{
    TiffFile* tif = tiffFile;
    uint16_t* channels[3];
    uint32_t bits = 0;
    if (!getField(tif, tag::ColorMap, &channels[0], &channels[1], &channels[2])) return 0;
    if (!getField(tif, tag::BitsPerSample, &bits)) return 0;
    // Maps of 8 bits at most are lent; the channels must match the depth now standing.
    if (bits > 8) return 0;
    const uint32_t n = 1u << bits;
    // A map of 16 entries read for 4 bits is refused once the depth stands at 8, where n is 256;
    // the copies below would otherwise run past the end of each channel.
    if (tif->dir.colormapLength != n) return 0;
    for (const uint16_t* channel : channels)
        if (channel == nullptr) return 0;

    // The copy lives as long as the directory, in the room the record keeps for it.
    uint16_t* colorMapCopy = colorMapCopyRoom(tif);
    if (colorMapCopy == nullptr) return 0;
    // One entry of 256 or more in any channel marks the whole map as 16-bit and leaves it
    // unchanged. Otherwise each entry moves to the high byte, 255 becoming 65280, so a host that
    // takes the high byte gets 255 back.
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

// Serves RowsPerStrip and TileLength alike: in a stripped image both keys read RowsPerStrip, in a
// tiled one each reads its own tag.
int32_t TiffImageReader::answerBlockLength(uint32_t key, void* out)
{
    TiffFile* tif = tiffFile;
    const uint32_t asked = isTiled(tif) ? key : tag::RowsPerStrip;
    uint32_t rows = 0;
    if (!getField(tif, asked, &rows)) return 0;
    uint32_t length = 0;
    (void)getField(tif, tag::ImageLength, &length);
    // Cut to the page's height: RowsPerStrip may be 4294967295 for a single strip, and on a page
    // of 100 rows the answer is 100. Without ImageLength, length stays 0 and so does the answer.
    writeInteger(out, rows > length ? length : rows);
    return 1;
}

// Any other tag below 0x4000, as getFieldDefaulted delivers it, written by its kind.
int32_t TiffImageReader::answerTag(uint32_t key, void* out)
{
    FieldValue value;
    if (!getFieldValueDefaulted(tiffFile, key, &value)) return 0;
    switch (value.kind) {
    case FieldKind::Integer: writeInteger(out, value.integer); return 1;
    case FieldKind::Real: writeReal(out, value.real); return 1;
    case FieldKind::Text: writePointer(out, value.text); return 1;
    case FieldKind::Array: writePointer(out, value.array); return 1;
    case FieldKind::Pair: writeInteger(out, value.pair[0]); return 1;  // one slot: the first
    // Nothing is written for a flag; the result 1 is the whole answer, so the slot keeps what the
    // host put there.
    case FieldKind::Flag: return 1;
    case FieldKind::ColorMap:  // answered by answerColorMap
    case FieldKind::Unknown: return 0;
    }
    return 0;
}

// Returns 1 when the key is answered and 0 when it is not, including when no file is open. Keys
// that need shaping have their own case, and the remaining tags go to answerTag. Pointers written
// to out are lent, not handed over.
int32_t TiffImageReader::getInfo(uint32_t key, void* out)
{
    TiffFile* tif = tiffFile;
    if (tif == nullptr) return 0;
    // Stands before the null check on out, so a host may ask this key with no slot at all.
    if (key == QV_KEY_IS_COMPRESSED) {  // answered by the result alone
        // Starts at 1, uncompressed, so a file without the tag is reported as not compressed.
        uint32_t compression = 1;
        (void)getField(tif, tag::Compression, &compression);
        return compression != 1 ? 1 : 0;
    }
    if (out == nullptr) return 0;
    switch (key) {
    case tag::ImageWidth: {
        FieldValue width;
        if (!getFieldValue(tif, tag::ImageWidth, &width)) return 0;
        // Asking for the width also changes the reader: outside reduced mode the value is kept in
        // fullWidth, and in reduced mode the earlier one stays.
        if (reducedMode == 0) fullWidth = width.integer;
        writeInteger(out, width.integer);
        return 1;
    }
    case tag::Compression: return answerCompression(out);
    case tag::Orientation: {
        uint32_t orientation = 0;
        // The range test also guards the table, whose nine entries end at index 8.
        if (!getField(tif, tag::Orientation, &orientation) || orientation < 1 || orientation > 8)
            return 0;
        // Orientation 6 gives code 6, bits 1 and 2: swap top and bottom, then exchange rows and
        // columns, which together turn the image a quarter clockwise.
        writeInteger(out, orientationCodes[orientation]);
        return 1;
    }
    case tag::RowsPerStrip:
    case tag::TileLength: return answerBlockLength(key, out);
    case tag::StripByteCounts: {
        uint32_t* counts = nullptr;
        // The host asks one key for both layouts, and a tiled image is answered from
        // TileByteCounts; readPageLayout relies on this for its byteCounts.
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
        // Counted afresh at each request, and the result is also kept in the reader's pageCount.
        pageCount = countPages();
        writeInteger(out, pageCount);
        return 1;
    // A key from 0x4000 up without a case above is refused here, so it is never looked up as a
    // TIFF tag.
    default: return key < FIRST_HOST_KEY ? answerTag(key, out) : 0;
    }
}
