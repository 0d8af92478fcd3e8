// Directory reader and directory chain: readDirectory, setDirectory, currentDirectory.
//
// Most fixtures run in both byte orders: every multi-byte value of a big-endian file is
// swapped on the way in, and values held in an entry's 4-byte field are left-justified
// (TIFF 6.0 section 2, "Value/Offset"), which is where the two orders differ.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/memory_stream.h"
#include "support/tiff_builder.h"
#include "tiff/tiff.h"

namespace {

// A file held in memory and opened over it; the stream outlives the handle.
struct Opened {
    // Members are initialised in declaration order, so stream is complete before its address goes
    // to openTiff. Swapping the declarations of stream and tif would open the handle over an
    // unconstructed stream.
    explicit Opened(std::vector<uint8_t> bytes) : stream(std::move(bytes)), tif(openTiff(&stream))
    {
    }
    // The body of the destructor runs before the members are destroyed, so closeTiff can still use
    // stream. The handle holds the address of this object's stream, which is why copying is ruled
    // out below.
    ~Opened() { closeTiff(tif); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    MemoryStream stream;
    TiffFile* tif;
};

// The contents matter only to tests that read pixels or give blocks different fill values;
// elsewhere just the size counts.
std::vector<uint8_t> block(size_t size, uint8_t fill = 0x5A)
{
    return std::vector<uint8_t>(size, fill);
}

// Grows the file with trailing zeros to an exact size and leaves a file that is already long
// enough unchanged. The estimate for compressed data starts from the size of the stream, so those
// tests need a known total.
std::vector<uint8_t> padded(std::vector<uint8_t> bytes, size_t size)
{
    if (bytes.size() < size) bytes.resize(size, 0);
    return bytes;
}

// Keeps "absent" apart from "present with value 0". It passes a single uint32_t pointer, so it
// suits integer tags with one value, SHORT ones included; a rational is read through a float, and
// PageNumber through two pointers.
std::optional<uint32_t> field32(TiffFile* tif, uint16_t t)
{
    uint32_t value = 0;
    if (!getField(tif, t, &value)) return std::nullopt;
    return value;
}

// Gives three different answers for a tag that is absent, a tag that is present with a null
// pointer, and a real text, so a failed comparison shows which one happened. An empty text comes
// back as an empty string.
std::string text(TiffFile* tif, uint16_t t)
{
    char* value = nullptr;
    if (!getField(tif, t, &value)) return "<absent>";
    return value == nullptr ? "<null>" : value;
}

// The result becomes part of test names, where GoogleTest accepts only letters, digits and
// underscores; hence no spaces or hyphens.
const char* orderName(ByteOrder order)
{
    return order == ByteOrder::Little ? "LittleEndian" : "BigEndian";
}

// Every field of the handle's current directory and chain position, with the contents of
// its texts and arrays; with addresses, the same pointers must come back after a failure.
// The row cursor is left out: it is reset on every read.
std::string describeHandle(const TiffFile* tif, bool withAddresses = true)
{
    const TiffDirectory& d = tif->dir;
    std::ostringstream o;
    // Null or set is recorded in both modes, but the address only on request. Two handles hold
    // equal contents at different addresses, so comparing handles needs withAddresses false, while
    // a before and after comparison of one handle leaves it on.
    auto pointer = [&](const char* name, const void* p) {
        o << name << (p != nullptr ? " set" : " null");
        if (withAddresses) o << ' ' << p;
        o << '\n';
    };
    // Both words of the presence bits are included, so a field marked present by mistake shows up
    // even when its value did not change. The stream returns to decimal for the values that
    // follow.
    o << std::hex << "fieldsSet " << d.fieldsSet[0] << ' ' << d.fieldsSet[1] << std::dec << '\n';
// The unary plus promotes small integers to int; without it a uint8_t field would be printed as a
// character. The macro also prints the field's own spelling, so a mismatch names the field.
#define FIELD(f) o << #f " " << +d.f << '\n'
    FIELD(imageWidth);
    FIELD(imageLength);
    FIELD(imageDepth);
    FIELD(tileWidth);
    FIELD(tileLength);
    FIELD(tileDepth);
    FIELD(subfileType);
    FIELD(bitsPerSample);
    FIELD(dataType);
    FIELD(compression);
    FIELD(photometric);
    FIELD(thresholding);
    FIELD(fillOrder);
    FIELD(orientation);
    FIELD(samplesPerPixel);
    FIELD(predictor);
    FIELD(rowsPerStrip);
    FIELD(minSampleValue);
    FIELD(maxSampleValue);
    FIELD(xResolution);
    FIELD(yResolution);
    FIELD(resolutionUnit);
    FIELD(planarConfig);
    FIELD(xPosition);
    FIELD(yPosition);
    FIELD(group3Options);
    FIELD(group4Options);
    FIELD(pageNumber[0]);
    FIELD(pageNumber[1]);
    FIELD(matteing);
    FIELD(cleanFaxData);
    FIELD(badFaxRun);
    FIELD(badFaxLines);
    FIELD(colormapLength);
    FIELD(halftoneHints[0]);
    FIELD(halftoneHints[1]);
    FIELD(stripsPerImage);
    FIELD(nStrips);
    FIELD(extraSamples);
#undef FIELD
    // A text field added to TiffDirectory has to be added here too, or the failure tests will not
    // notice when it changes.
    const std::pair<const char*, const char*> texts[] = {{"documentName", d.documentName},
                                                         {"artist", d.artist},
                                                         {"dateTime", d.dateTime},
                                                         {"hostComputer", d.hostComputer},
                                                         {"imageDescription", d.imageDescription},
                                                         {"make", d.make},
                                                         {"model", d.model},
                                                         {"software", d.software},
                                                         {"pageName", d.pageName}};
    for (const auto& [name, value] : texts) {
        pointer(name, value);
        // The text itself is printed besides its address, because memory that was freed and reused
        // could hold a different text at the same address.
        if (value != nullptr) o << "  \"" << value << "\"\n";
    }
    // The three channels share one length, colormapLength, and are printed in full, so a map
    // replaced by another of the same size is still noticed.
    for (int c = 0; c < 3; ++c) {
        pointer("colormap", d.colormap[c]);
        if (d.colormap[c] != nullptr)
            for (uint32_t i = 0; i < d.colormapLength; ++i) o << ' ' << d.colormap[c][i];
        o << '\n';
    }
    // Both arrays are printed over nStrips elements. With nStrips 0 the single estimated byte
    // count is therefore not shown, although its array is set; tests of that case look at
    // stripByteCount[0] directly.
    for (const auto& [name, array] :
         {std::pair{"stripOffset", d.stripOffset}, std::pair{"stripByteCount", d.stripByteCount}}) {
        pointer(name, array);
        if (array != nullptr)
            for (uint32_t i = 0; i < d.nStrips; ++i) o << ' ' << array[i];
        o << '\n';
    }
    // The chain position belongs to the all-or-nothing promise too: a failed read must not move
    // dirOffset, nextDirOffset or curDir. The flags matter because a tiled and a stripped
    // directory differ there as well.
    o << std::hex << "flags " << tif->flags << std::dec << "\ndirOffset " << tif->dirOffset
      << "\nnextDirOffset " << tif->nextDirOffset << "\ncurDir " << tif->curDir
      << "\nscanlineSizeCache " << tif->scanlineSizeCache << '\n';
    return o.str();
}

// A small stripped directory: width x length, 8-bit gray, one strip.
void plainStripped(TiffBuilder& b, uint16_t width, uint16_t length = 2)
{
    // RowsPerStrip is left out, so the whole image forms one strip. SamplesPerPixel is left out as
    // well, which makes a row exactly width bytes long.
    b.shorts(tag::ImageWidth, {width})
        .shorts(tag::ImageLength, {length})
        .shorts(tag::BitsPerSample, {8});
    // strips() adds both StripOffsets and StripByteCounts, so together with the three entries
    // above the directory gains five. The walk test counts on this when it works out the length of
    // a directory.
    b.strips({block(size_t{width} * length)});
}

// Neighbouring indices and channels get different values, so a channel shift or an index error is
// visible: (0, 0) gives 1, (0, 1) gives 8 and (1, 0) gives 14. Large indices wrap to 16 bits, as
// (2, 65535) does: 458772 becomes 20.
uint16_t colormapValue(int channel, uint32_t i)
{
    return static_cast<uint16_t>(i * 7 + channel * 13 + 1);
}

// The order is that of the file: channel 0 completely, then channel 1, then channel 2. For 2
// entries that is 1, 8, 14, 21, 27, 34.
std::vector<uint16_t> colormapValues(uint32_t entries)
{
    std::vector<uint16_t> values;
    for (int c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < entries; ++i) values.push_back(colormapValue(c, i));
    return values;
}

class DirectoryReader : public ::testing::TestWithParam<ByteOrder> {};
// The empty prefix keeps the test names short: the suite, the test and then the byte order.
INSTANTIATE_TEST_SUITE_P(, DirectoryReader, ::testing::Values(ByteOrder::Little, ByteOrder::Big),
                         [](const auto& info) { return orderName(info.param); });

// ---------------------------------------------------------------------------------------
// The byte-count estimate of a directory with at most one strip and no (or a 0) byte count.

struct EstimateCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. Each
    // one receives a builder that already has its byte order.
    void (*build)(TiffBuilder&);
    // The built file is padded with zeros to this size. It decides the result for compressed data
    // and has no influence on the uncompressed estimate.
    size_t streamSize;
    uint32_t expected;
};

// ImageWidth 20, ImageLength 30, BitsPerSample 8 and one strip at offset 100 (a literal
// LONG value), no RowsPerStrip, no StripByteCounts: four entries, all in the directory.
void fourTags(TiffBuilder& b, uint32_t stripOffset = 100)
{
    // This directory ends at 8 + 2 + 12 x 4 + 4 = 62, so offset 100 lies in the padding of a
    // 900-byte stream. The offset is written literally rather than through strips(), because the
    // cut at the end of the stream depends on its exact value.
    b.shorts(tag::ImageWidth, {20}).shorts(tag::ImageLength, {30}).shorts(tag::BitsPerSample, {8});
    b.rawEntry(tag::StripOffsets, LONG, 1, stripOffset);
}

const EstimateCase kEstimates[] = {
    // ((1 sample x 8 bits x 20 + 7) / 8) x 30 rows; Compression absent reads as 1.
    {"UncompressedCompressionAbsent", [](TiffBuilder& b) { fourTags(b); }, 900, 600},
    {"UncompressedCompression1",
     [](TiffBuilder& b) {
         // An explicit Compression of 1 must take the same path as an absent one, which is why the
         // result equals that of the case above.
         fourTags(b);
         b.shorts(tag::Compression, {1});
     },
     900, 600},
    // The directory takes 14 + 12 x 5 = 74 bytes: 900 - 74 = 826, and 100 + 826 > 900 cuts
    // it to what lies after the strip's offset, 800.
    {"CompressedCutAtEndOfStream",
     [](TiffBuilder& b) {
         fourTags(b);
         b.shorts(tag::Compression, {5});
     },
     900, 800},
    // The strip starts at 50: 50 + 826 stays inside the 900 bytes, so 826 stands.
    {"CompressedNotCut",
     [](TiffBuilder& b) {
         fourTags(b, 50);
         b.shorts(tag::Compression, {5});
     },
     900, 826},
    // No strips at all (ImageLength 0), so no offset to cut at: 900 - (14 + 12 x 2).
    {"CompressedWithoutOffsets",
     [](TiffBuilder& b) { b.shorts(tag::ImageWidth, {20}).shorts(tag::Compression, {5}); }, 900,
     862},
    // A dropped entry (Copyright, 33432, not in the table) of 1000 DOUBLEs counts 8000 bytes,
    // more than the stream holds: the estimate is 0, not a wrapped-around huge count.
    {"CompressedNeverBelowZero",
     [](TiffBuilder& b) {
         // Six entries take 14 + 12 x 6 = 86 bytes, so the exact result would be 900 - 86 - 8000,
         // which is negative. In unsigned arithmetic that would become a count of nearly 4 GiB.
         fourTags(b);
         b.shorts(tag::Compression, {5}).rawEntry(33432, 12, 1000, 0u);
     },
     900, 0},
    // The estimate also covers a single strip whose StripByteCounts value is 0.
    {"ZeroByteCount",
     [](TiffBuilder& b) {
         // The zero is replaced just as an absent count would be: 20 bytes x 30 rows = 600. The
         // stream size plays no part, since the image is uncompressed.
         fourTags(b);
         b.longs(tag::StripByteCounts, {0});
     },
     900, 600},
};

// The parameter is a pair, so each table row runs once for either byte order and a failure names
// both.
class Estimate : public ::testing::TestWithParam<std::tuple<ByteOrder, EstimateCase>> {};
INSTANTIATE_TEST_SUITE_P(, Estimate,
                         ::testing::Combine(::testing::Values(ByteOrder::Little, ByteOrder::Big),
                                            ::testing::ValuesIn(kEstimates)),
                         [](const auto& info) {
                             return std::string(orderName(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST_P(Estimate, GivesTheSingleStripItsByteCount)
{
    const auto& [order, c] = GetParam();
    TiffBuilder b(order);
    c.build(b);
    // Padding comes after build(), because the builder decides the length of the file itself and
    // the expected numbers assume a total of exactly streamSize.
    Opened f(padded(b.build(), c.streamSize));
    ASSERT_NE(f.tif, nullptr);
    const TiffDirectory& d = f.tif->dir;
    ASSERT_NE(d.stripByteCount, nullptr);
    EXPECT_EQ(d.stripByteCount[0], c.expected);
    // The estimate counts as a real field: the flag is set although the file had no usable count.
    // RowsPerStrip, checked next, is treated differently, as its replacement value stays unmarked.
    EXPECT_TRUE(fieldIsSet(d, STRIP_BYTE_COUNTS));
    // RowsPerStrip was absent: it now holds the image's rows, but still reads as absent, and
    // the strip's extent (tileLength) keeps the all-rows value the layout gave it.
    EXPECT_EQ(d.rowsPerStrip, d.imageLength);
    // field32 goes through getField, which looks at presence, so it reports nothing even though
    // the struct member now holds a number.
    EXPECT_FALSE(field32(f.tif, tag::RowsPerStrip).has_value());
    // The all-ones value means "as many rows as there are". Only rowsPerStrip is replaced after
    // the estimate, so the two members differ on purpose.
    EXPECT_EQ(d.tileLength, 0xFFFFFFFFu);
}

TEST_P(DirectoryReader, FourTagDirectoryGetsItsDefaults)
{
    TiffBuilder b(GetParam());
    fourTags(b);
    Opened f(padded(b.build(), 900));
    ASSERT_NE(f.tif, nullptr);
    const TiffDirectory& d = f.tif->dir;
    EXPECT_EQ(d.imageWidth, 20u);
    EXPECT_EQ(d.imageLength, 30u);
    EXPECT_EQ(d.nStrips, 1u);
    EXPECT_EQ(d.stripOffset[0], 100u);
    EXPECT_EQ(d.rowsPerStrip, 30u);
    uint32_t rows = 0;
    // getFieldDefaulted returns the stored 30 where getField would report the tag as absent. Code
    // that needs the rows of a strip has to ask this way.
    EXPECT_EQ(getFieldDefaulted(f.tif, tag::RowsPerStrip, &rows), 1);
    EXPECT_EQ(rows, 30u);
    // 2^8 - 1, stored without marking MaxSampleValue present.
    EXPECT_EQ(d.maxSampleValue, 255u);
    EXPECT_FALSE(field32(f.tif, tag::MaxSampleValue).has_value());
    // Neither tag is in the file, yet getField delivers both. These two defaults are marked as
    // present, unlike those of RowsPerStrip and MaxSampleValue.
    EXPECT_EQ(field32(f.tif, tag::Compression), 1u);
    EXPECT_EQ(field32(f.tif, tag::PlanarConfiguration), 1u);
    // One row is 20 pixels of 8 bits and one sample, so 20 bytes. The value is cached when the
    // directory is read and must match its fields.
    EXPECT_EQ(f.tif->scanlineSizeCache, 20u);
    // No row or strip is current after a directory is read, so the next scanline access cannot
    // continue inside data that belongs to an earlier directory.
    EXPECT_EQ(f.tif->row, NONE32);
    EXPECT_EQ(f.tif->curStrip, NONE32);
    EXPECT_EQ(isTiled(f.tif), 0);
}

// Entries of types the reader does not read still take room in the file: 6 to 12 count their
// TIFF 6.0 sizes, types no TIFF version defines count nothing.
struct TypeSizeCase {
    uint16_t type;
    uint32_t count;
    uint32_t counted;  // bytes of data outside the entry (0 when they fit in its field)
};

// The byte order is not a parameter here; the test body loops over both orders, so the names carry
// only type and count.
class EstimateTypeSizes : public ::testing::TestWithParam<TypeSizeCase> {};
// The first pair shows the 4-byte limit: two SHORTs take 4 bytes and fit, while two LONGs take 8
// and do not. One DOUBLE is already too large for the field, and an undefined type adds nothing
// whatever its count.
INSTANTIATE_TEST_SUITE_P(, EstimateTypeSizes,
                         ::testing::Values(TypeSizeCase{3, 2, 0}, TypeSizeCase{4, 2, 8},
                                           TypeSizeCase{5, 1, 8}, TypeSizeCase{6, 10, 10},
                                           TypeSizeCase{7, 10, 10}, TypeSizeCase{8, 10, 20},
                                           TypeSizeCase{9, 10, 40}, TypeSizeCase{10, 10, 80},
                                           TypeSizeCase{11, 10, 40}, TypeSizeCase{12, 10, 80},
                                           TypeSizeCase{12, 1, 8}, TypeSizeCase{13, 10, 0},
                                           TypeSizeCase{0xFFFF, 1000, 0}),
                         [](const auto& info) {
                             // Type and count together are unique in the table; type alone is not,
                             // since 12 appears twice, and duplicate names would be rejected.
                             return "Type" + std::to_string(info.param.type) + "Count" +
                                    std::to_string(info.param.count);
                         });

TEST_P(EstimateTypeSizes, DroppedEntryCountsItsTypeSize)
{
    const TypeSizeCase c = GetParam();
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        SCOPED_TRACE(orderName(order));
        TiffBuilder b(order);
        // No strips, so no cut at an offset: 900 - (14 + 12 x 3) - the dropped entry's data.
        b.shorts(tag::ImageWidth, {20}).shorts(tag::Compression, {5});
        // The tag is one the reader drops, so the entry can affect nothing but the estimate. With
        // type 10 and count 10 the result is 900 - 50 - 80 = 770.
        b.rawEntry(33432, c.type, c.count, 0u);
        Opened f(padded(b.build(), 900));
        ASSERT_NE(f.tif, nullptr);
        EXPECT_EQ(f.tif->dir.stripByteCount[0], 900u - 50u - c.counted);
    }
}

// ---------------------------------------------------------------------------------------
// Entry order, dropped tags, value forms.

// One directory's entries, to be added in either order.
using EntryAdder = void (*)(TiffBuilder&);
// There is no ColorMap in this list, because its expected size depends on whether BitsPerSample
// came before it. The entries that are listed must give the same directory in either order.
const EntryAdder kRichDirectory[] = {
    [](TiffBuilder& b) { b.longs(tag::NewSubfileType, {2}); },
    [](TiffBuilder& b) { b.shorts(tag::ImageWidth, {12}); },
    [](TiffBuilder& b) { b.shorts(tag::ImageLength, {5}); },
    [](TiffBuilder& b) { b.shorts(tag::BitsPerSample, {4}); },
    [](TiffBuilder& b) { b.shorts(tag::Compression, {32773}); },
    [](TiffBuilder& b) { b.shorts(tag::PhotometricInterpretation, {3}); },
    [](TiffBuilder& b) { b.text(tag::DocumentName, "reversed"); },
    [](TiffBuilder& b) {
        // ImageLength 5 with RowsPerStrip 3 gives two strips. In the reversed file these offsets
        // stand before the image's dimensions and after RowsPerStrip, so the reader cannot check
        // their number until it knows the layout fields.
        b.longs(tag::StripOffsets, {200, 300});
    },
    [](TiffBuilder& b) { b.shorts(tag::Orientation, {4}); },
    [](TiffBuilder& b) { b.longs(tag::RowsPerStrip, {3}); },
    [](TiffBuilder& b) {
        // A row of 12 pixels at 4 bits takes 6 bytes, so the strips of 3 and 2 rows hold 18 and 12
        // bytes.
        b.shorts(tag::StripByteCounts, {18, 12});
    },
    [](TiffBuilder& b) {
        // The fraction 300/2 is stored out of line as two LONGs and comes back as the float 150.
        b.rationals(tag::XResolution, {{300, 2}});
    },
    [](TiffBuilder& b) {
        b.shorts(tag::PageNumber, {1, 4});
    },
    [](TiffBuilder& b) { b.shorts(tag::ExtraSamples, {0}); },
};

TEST_P(DirectoryReader, EntriesInReverseOrderReadTheSame)
{
    TiffBuilder forward(GetParam()), backward(GetParam());
    for (EntryAdder add : kRichDirectory) add(forward);
    for (auto it = std::rbegin(kRichDirectory); it != std::rend(kRichDirectory); ++it)
        (*it)(backward);
    // The padding makes both files the same size and long enough for the literal strip offsets,
    // 300 + 12 being the furthest byte named.
    Opened a(padded(forward.build(), 400)), z(padded(backward.build(), 400));
    ASSERT_NE(a.tif, nullptr);
    ASSERT_NE(z.tif, nullptr);
    // Addresses are left out because these are two separate handles. The description includes
    // dirOffset, so the comparison also relies on both builders placing the directory at the same
    // offset.
    EXPECT_EQ(describeHandle(a.tif, false), describeHandle(z.tif, false));
    // And the values are the file's.
    const TiffDirectory& d = z.tif->dir;
    EXPECT_EQ(d.subfileType, 2u);
    EXPECT_EQ(d.nStrips, 2u);
    EXPECT_EQ(d.stripOffset[1], 300u);
    EXPECT_EQ(d.stripByteCount[0], 18u);
    EXPECT_EQ(d.compression, 32773u);
    EXPECT_EQ(d.bitsPerSample, 4u);
    EXPECT_EQ(d.orientation, 4u);
    EXPECT_FLOAT_EQ(d.xResolution, 150.0f);
    EXPECT_EQ(d.pageNumber[0], 1u);
    EXPECT_EQ(d.pageNumber[1], 4u);
    EXPECT_EQ(text(z.tif, tag::DocumentName), "reversed");
}

TEST_P(DirectoryReader, UnknownTagsAreDroppedWithoutATrace)
{
    TiffBuilder with(GetParam()), without(GetParam());
    // Both builders get identical entries in identical order; the two unknown ones are inserted in
    // the middle so that the reader has to go on correctly after dropping them.
    for (TiffBuilder* b : {&with, &without}) {
        b->shorts(tag::ImageWidth, {4})
            .shorts(tag::ImageLength, {2})
            .shorts(tag::BitsPerSample, {8});
        if (b == &with) {
            // 256 SHORTs take 512 bytes, so this entry holds an offset to data that the reader
            // must ignore, whereas InkSet keeps its value inside the entry.
            b->shorts(tag::TransferFunction, std::vector<uint16_t>(256, 9));  // 301, out of line
            b->shorts(tag::InkSet, {2});                                      // 332
        }
        // Literal offsets are used because the first file is longer by two entries and 512 bytes.
        // Offsets assigned by strips() would differ between the files and make the descriptions
        // unequal for an unrelated reason.
        b->rawEntry(tag::StripOffsets, LONG, 1, 8u).rawEntry(tag::StripByteCounts, LONG, 1, 8u);
    }
    Opened a(with.build()), z(without.build());
    ASSERT_NE(a.tif, nullptr);
    ASSERT_NE(z.tif, nullptr);
    EXPECT_FALSE(field32(a.tif, tag::InkSet).has_value());
    EXPECT_FALSE(field32(a.tif, tag::TransferFunction).has_value());
    EXPECT_EQ(describeHandle(a.tif, false), describeHandle(z.tif, false));
}

TEST_P(DirectoryReader, UnknownTagThenTheTablesFirstTag)
{
    // The dropped entry sends the table position back to the first row; the entry after it,
    // of that very tag, is stored as its own.
    TiffBuilder b(GetParam());
    b.shorts(tag::InkSet, {2}).longs(tag::NewSubfileType, {1});
    b.shorts(tag::ImageWidth, {4}).shorts(tag::ImageLength, {2}).shorts(tag::BitsPerSample, {8});
    b.rawEntry(tag::StripOffsets, LONG, 1, 8u).rawEntry(tag::StripByteCounts, LONG, 1, 8u);
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    EXPECT_EQ(field32(f.tif, tag::NewSubfileType), 1u);
    EXPECT_FALSE(field32(f.tif, tag::InkSet).has_value());
}

TEST_P(DirectoryReader, InlineValuesAreLeftJustified)
{
    // The four bytes of a field are written out by hand below, so the test fixes what stands in
    // the file without relying on how the builder packs short values.
    const bool big = GetParam() == ByteOrder::Big;
    using Field = std::array<uint8_t, 4>;
    TiffBuilder b(GetParam());
    // 640 = 0x0280 in the field's first two bytes.
    b.rawEntry(tag::ImageWidth, SHORT, 1,
               big ? Field{0x02, 0x80, 0x00, 0x00} : Field{0x80, 0x02, 0x00, 0x00});
    b.shorts(tag::ImageLength, {2}).shorts(tag::BitsPerSample, {8});
    // RowsPerStrip 5; the field's last two bytes carry no meaning.
    b.rawEntry(tag::RowsPerStrip, SHORT, 1,
               big ? Field{0x00, 0x05, 0xEE, 0xEE} : Field{0x05, 0x00, 0xEE, 0xEE});
    // Page 1 of 3: the first value stands first.
    b.rawEntry(tag::PageNumber, SHORT, 2,
               big ? Field{0x00, 0x01, 0x00, 0x03} : Field{0x01, 0x00, 0x03, 0x00});
    // A BYTE in the first byte, in either order.
    b.rawEntry(tag::ExtraSamples, BYTE, 1, Field{0x01, 0xEE, 0xEE, 0xEE});
    // A LONG fills the entire field, so there is no question of justification; it serves as the
    // control beside the shorter types.
    b.rawEntry(tag::StripOffsets, LONG, 1, 8u);
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    const TiffDirectory& d = f.tif->dir;
    EXPECT_EQ(d.imageWidth, 640u);
    EXPECT_EQ(d.rowsPerStrip, 5u);
    // PageNumber holds two values and getField delivers them through two pointers. Reading the
    // pair in the wrong order would give page 3 of 1.
    uint32_t page = 0, pages = 0;
    ASSERT_EQ(getField(f.tif, tag::PageNumber, &page, &pages), 1);
    EXPECT_EQ(page, 1u);
    EXPECT_EQ(pages, 3u);
    // The three 0xEE bytes after the first would show up here if the reader took more than one
    // byte or took the last one.
    EXPECT_EQ(d.extraSamples, 1u);
    EXPECT_EQ(d.stripOffset[0], 8u);
}

TEST_P(DirectoryReader, ShortOffsetArraysAreWidened)
{
    // Two SHORT values sit in the entry itself; three go out of line.
    for (uint16_t strips : {2, 3}) {
        SCOPED_TRACE(strips);
        std::vector<uint16_t> offsets, counts;
        for (uint16_t i = 0; i < strips; ++i) {
            // The offsets are 100, 200, 300 and the counts 7, 8, 9, so a skipped or repeated
            // element and a mix-up of the two arrays are all visible after the conversion to 32
            // bits.
            offsets.push_back(static_cast<uint16_t>(100 * (i + 1)));
            counts.push_back(static_cast<uint16_t>(7 + i));
        }
        TiffBuilder b(GetParam());
        // One row per strip makes the number of strips equal to ImageLength, so the same setup
        // serves both lengths.
        b.shorts(tag::ImageWidth, {4})
            .shorts(tag::ImageLength, {strips})
            .shorts(tag::RowsPerStrip, {1});
        b.shorts(tag::StripOffsets, offsets).shorts(tag::StripByteCounts, counts);
        Opened f(b.build());
        ASSERT_NE(f.tif, nullptr);
        // A fatal check, because the loop below indexes both arrays up to this count.
        ASSERT_EQ(f.tif->dir.nStrips, strips);
        for (uint16_t i = 0; i < strips; ++i) {
            EXPECT_EQ(f.tif->dir.stripOffset[i], offsets[i]);
            EXPECT_EQ(f.tif->dir.stripByteCount[i], counts[i]);
        }
    }
}

TEST_P(DirectoryReader, ShortOffsetsOfCountZeroWithoutStripsRead)
{
    // No rows, so no strips: a SHORT entry of no values is read as nothing, while a LONG one
    // is an unreadable array (see BrokenDirectory's LongOffsetsCountZero).
    TiffBuilder b(GetParam());
    b.shorts(tag::ImageWidth, {4}).rawEntry(tag::StripOffsets, SHORT, 0, 0u);
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    EXPECT_EQ(f.tif->dir.nStrips, 0u);
    uint32_t* offsets = nullptr;
    EXPECT_EQ(getField(f.tif, tag::StripOffsets, &offsets), 1);
    EXPECT_NE(offsets, nullptr);
}

TEST_P(DirectoryReader, ImageWidthAloneHasNoRows)
{
    TiffBuilder b(GetParam());
    b.shorts(tag::ImageWidth, {20});
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    const TiffDirectory& d = f.tif->dir;
    EXPECT_EQ(d.imageLength, 0u);
    EXPECT_EQ(d.nStrips, 0u);
    // No strips are needed for zero rows, so a directory without StripOffsets is accepted here.
    // With rows present the same absence makes the read fail, as the case NoOffsets shows.
    EXPECT_EQ(d.stripOffset, nullptr);
    // The estimate allocates room for one count even though nStrips is 0, so element 0 may be read
    // here.
    ASSERT_NE(d.stripByteCount, nullptr);
    EXPECT_EQ(d.stripByteCount[0], 0u);  // (1 x 1 x 20 + 7) / 8 x 0 rows
    EXPECT_EQ(d.rowsPerStrip, 0u);
    uint8_t row[4];
    // With no rows, row 0 is already out of range, and the call must fail before it touches any
    // strip. The 4-byte buffer would be large enough for a row of 20 bits, which takes 3 bytes.
    EXPECT_EQ(readScanline(f.tif, row, 0, 0), -1);
}

struct PerSampleCase {
    const char* name;
    // Also the number of values that BitsPerSample must supply; the lists for the other two tags
    // may be empty.
    uint16_t samples;
    std::vector<uint16_t> bits;
    std::vector<uint16_t> maxValues;  // empty: no MaxSampleValue entry
    std::vector<uint16_t> compression;
    uint16_t expectBits;
    // When maxValues is empty this is the derived default, 2^bits - 1; otherwise it is the value
    // from the file.
    uint32_t expectMax;
    uint16_t expectCompression;
};

class PerSample : public ::testing::TestWithParam<std::tuple<ByteOrder, PerSampleCase>> {};
// The table shows where a single value may stand for several samples: MaxSampleValue accepts 255
// once for three samples. BitsPerSample does not, and appears among the broken directories for it.
INSTANTIATE_TEST_SUITE_P(
    , PerSample,
    ::testing::Combine(
        ::testing::Values(ByteOrder::Little, ByteOrder::Big),
        ::testing::Values(
            PerSampleCase{"Bits8_8_8", 3, {8, 8, 8}, {}, {}, 8, 255, 1},
            PerSampleCase{"Bits16_16InTheEntry", 2, {16, 16}, {}, {}, 16, 65535, 1},
            PerSampleCase{"Max255_255_255", 3, {8, 8, 8}, {255, 255, 255}, {}, 8, 255, 1},
            PerSampleCase{"Max255Once", 3, {8, 8, 8}, {255}, {}, 8, 255, 1},
            PerSampleCase{"Max15_15_15", 3, {8, 8, 8}, {15, 15, 15}, {}, 8, 15, 1},
            PerSampleCase{"Compression5PerSample", 3, {8, 8, 8}, {}, {5, 5, 5}, 8, 255, 5})),
    [](const auto& info) {
        return std::string(orderName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

// The directory keeps one number per field, not one per sample, so a list is acceptable only when
// its values agree. Lists that differ are covered by the broken directories.
TEST_P(PerSample, EqualValuesGiveOne)
{
    const auto& [order, c] = GetParam();
    TiffBuilder b(order);
    b.shorts(tag::ImageWidth, {2})
        .shorts(tag::ImageLength, {2})
        .shorts(tag::SamplesPerPixel, {c.samples});
    b.shorts(tag::BitsPerSample, c.bits);
    if (!c.maxValues.empty()) b.shorts(tag::MaxSampleValue, c.maxValues);
    if (!c.compression.empty()) b.shorts(tag::Compression, c.compression);
    // 64 bytes cover the largest image of the table: 2 x 2 pixels with two 16-bit samples take 16
    // bytes, and three 8-bit samples take 12.
    b.strips({block(64)});
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    EXPECT_EQ(f.tif->dir.bitsPerSample, c.expectBits);
    EXPECT_EQ(f.tif->dir.maxSampleValue, c.expectMax);
    EXPECT_EQ(f.tif->dir.compression, c.expectCompression);
    // Both directions are checked: a value from the file marks the field, while the derived
    // default leaves it unmarked.
    EXPECT_EQ(fieldIsSet(f.tif->dir, MAX_SAMPLE_VALUE), !c.maxValues.empty());
}

TEST_P(DirectoryReader, MaxSampleValueDefaultsToTheLargestSample)
{
    // 2^bits - 1; for 32 bits that is 0xFFFFFFFF, not 2^0 - 1.
    const std::pair<uint16_t, uint32_t> cases[] = {{1, 1}, {8, 255}, {16, 65535}, {32, 0xFFFFFFFF}};
    // The shift by 32 is the critical case, since a 32-bit shift by the full width is undefined in
    // C++; the other depths check the ordinary formula.
    for (const auto& [bits, expected] : cases) {
        SCOPED_TRACE(bits);
        TiffBuilder b(GetParam());
        b.shorts(tag::ImageWidth, {1})
            .shorts(tag::ImageLength, {1})
            .shorts(tag::BitsPerSample, {bits});
        // Four bytes are enough for the single pixel at the deepest setting, 32 bits.
        b.strips({block(4)});
        Opened f(b.build());
        ASSERT_NE(f.tif, nullptr);
        EXPECT_EQ(f.tif->dir.maxSampleValue, expected);
        EXPECT_FALSE(fieldIsSet(f.tif->dir, MAX_SAMPLE_VALUE));
    }
}

struct SubfileCase {
    const char* name;
    void (*build)(TiffBuilder&);
    // The value after translation to the bits of NewSubfileType: 0 for a full image, 1 for a
    // reduced one, 2 for a page.
    uint32_t expected;
};

class Subfile : public ::testing::TestWithParam<std::tuple<ByteOrder, SubfileCase>> {};
INSTANTIATE_TEST_SUITE_P(
    , Subfile,
    ::testing::Combine(
        ::testing::Values(ByteOrder::Little, ByteOrder::Big),
        ::testing::Values(
            // Old-style SubfileType (TIFF 6.0 section 8): 1 full image, 2 reduced, 3 a page.
            SubfileCase{"SubfileType1IsFullImage",
                        [](TiffBuilder& b) { b.shorts(tag::SubfileType, {1}); }, 0},
            SubfileCase{"SubfileType2IsReduced",
                        [](TiffBuilder& b) { b.shorts(tag::SubfileType, {2}); }, 1},
            SubfileCase{"SubfileType3IsPage",
                        [](TiffBuilder& b) { b.shorts(tag::SubfileType, {3}); }, 2},
            SubfileCase{"LaterSubfileTypeDecides",
                        [](TiffBuilder& b) {
                            // Both tags write the same field. The first stores 1 and the second
                            // then stores 2 for a page; the bits are replaced, not combined into
                            // 3.
                            b.longs(tag::NewSubfileType, {1}).shorts(tag::SubfileType, {3});
                        },
                        2},
            SubfileCase{"NewSubfileTypeShort",
                        [](TiffBuilder& b) { b.shorts(tag::NewSubfileType, {1}); }, 1})),
    [](const auto& info) {
        return std::string(orderName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

TEST_P(Subfile, MapsToNewSubfileType)
{
    const auto& [order, c] = GetParam();
    TiffBuilder b(order);
    c.build(b);
    plainStripped(b, 4);
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    // The question is asked under the new tag even when the file held only the old one, so the
    // translation must also mark the new field as present.
    EXPECT_EQ(field32(f.tif, tag::NewSubfileType), c.expected);
}

TEST_P(DirectoryReader, ColorMapHoldsThreeChannelsOfTwoToTheBits)
{
    TiffBuilder b(GetParam());
    b.shorts(tag::ImageWidth, {4}).shorts(tag::ImageLength, {2}).shorts(tag::BitsPerSample, {8});
    // 3 x 256 SHORTs. They follow BitsPerSample in the directory, so the depth of 8 is already
    // known when their number is checked.
    b.shorts(tag::ColorMap, colormapValues(256));
    b.strips({block(8)});
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    uint16_t* channels[3] = {};
    // The three pointers lead to the channels held by the directory, each with colormapLength
    // entries.
    ASSERT_EQ(getField(f.tif, tag::ColorMap, &channels[0], &channels[1], &channels[2]), 1);
    EXPECT_EQ(f.tif->dir.colormapLength, 256u);
    for (int c = 0; c < 3; ++c) {
        ASSERT_NE(channels[c], nullptr);
        // Both ends, the second entry and the middle are enough to reveal a channel that starts at
        // the wrong place or is cut short.
        for (uint32_t i : {0u, 1u, 128u, 255u})
            EXPECT_EQ(channels[c][i], colormapValue(c, i)) << c << ' ' << i;
    }
}

TEST_P(DirectoryReader, ColorMapCopyRoomIsMadeWithTheDirectory)
{
    TiffBuilder b(GetParam());
    b.shorts(tag::ImageWidth, {4}).shorts(tag::ImageLength, {2}).shorts(tag::BitsPerSample, {8});
    b.text(tag::Software, "a text and a map").shorts(tag::ColorMap, colormapValues(256));
    b.strips({block(8)});
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    const RecordStorage before = f.tif->dirStorage;
    uint16_t* room = colorMapCopyRoom(f.tif);
    ASSERT_NE(room, nullptr);
    // All 768 values may be written: AddressSanitizer sees a room too small.
    for (uint32_t i = 0; i < 3 * 256; ++i) room[i] = static_cast<uint16_t>(i);
    EXPECT_EQ(colorMapCopyRoom(f.tif), room) << "one room per directory";
    EXPECT_EQ(f.tif->dirStorage.blocks, before.blocks) << "taken from the room made";
    uint16_t* channels[3] = {};
    ASSERT_EQ(getField(f.tif, tag::ColorMap, &channels[0], &channels[1], &channels[2]), 1);
    EXPECT_EQ(channels[2][255], colormapValue(2, 255)) << "the map itself is untouched";
}

TEST_P(DirectoryReader, ColorMapBeforeBitsPerSampleIsMeasuredAgainstOneBit)
{
    // Entries need not be sorted; a ColorMap met before BitsPerSample is sized by the
    // default of 1 bit: 3 x 2 values.
    TiffBuilder b(GetParam());
    // Six values, 1, 8, 14, 21, 27 and 34, match the default depth at this point. A full map of
    // 768 values in the same place is refused, as a case among the broken directories shows.
    b.shorts(tag::ColorMap, colormapValues(2));
    b.shorts(tag::ImageWidth, {4}).shorts(tag::ImageLength, {2}).shorts(tag::BitsPerSample, {8});
    b.strips({block(8)});
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    EXPECT_EQ(f.tif->dir.bitsPerSample, 8u);
    // The length stays as it was when the map was read; the later depth of 8 does not enlarge it.
    // Code that indexes the map must use colormapLength, not 2^bitsPerSample.
    EXPECT_EQ(f.tif->dir.colormapLength, 2u);
    // Channel 1 begins at the third value of the file, so its second entry is the fourth, 21.
    EXPECT_EQ(f.tif->dir.colormap[1][1], colormapValue(1, 1));
}

TEST_P(DirectoryReader, ColorMapOfSixteenBitsIsTheLargest)
{
    TiffBuilder b(GetParam());
    b.shorts(tag::ImageWidth, {1}).shorts(tag::ImageLength, {1}).shorts(tag::BitsPerSample, {16});
    // The map takes 3 x 65536 x 2 = 393216 bytes. Its length of 65536 no longer fits in 16 bits,
    // which the length member and the loop indices have to allow for.
    b.shorts(tag::ColorMap, colormapValues(65536));
    b.strips({block(2)});
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    EXPECT_EQ(f.tif->dir.colormapLength, 65536u);
    // The last value of the last channel proves that the map was read to its end.
    EXPECT_EQ(f.tif->dir.colormap[2][65535], colormapValue(2, 65535));
}

TEST_P(DirectoryReader, FileEndingAfterTheEntriesEndsTheChain)
{
    // Every value in its entry and no next offset: the file ends after the last entry.
    TiffBuilder b(GetParam());
    b.shorts(tag::ImageWidth, {4}).shorts(tag::ImageLength, {2}).shorts(tag::BitsPerSample, {8});
    b.rawEntry(tag::StripOffsets, LONG, 1, 8u).rawEntry(tag::StripByteCounts, LONG, 1, 8u);
    b.omitNextOffset();
    const std::vector<uint8_t> bytes = b.build();
    // Confirms the premise before testing the reader: header, entry count and five entries, 70
    // bytes in all, with nothing behind them.
    ASSERT_EQ(bytes.size(), 8u + 2 + 5 * 12);
    Opened f(bytes);
    ASSERT_NE(f.tif, nullptr);
    // An unreadable next offset counts as the end of the chain and not as an error, so the
    // directory itself is still delivered.
    EXPECT_EQ(f.tif->nextDirOffset, 0u);
    EXPECT_EQ(f.tif->dir.imageWidth, 4u);
    EXPECT_EQ(readDirectory(f.tif), 0);
    EXPECT_EQ(f.tif->curDir, 0);
}

TEST_P(DirectoryReader, SeparatePlanesMultiplyTheStrips)
{
    // 20 rows in strips of 10: 2 strips per plane, 3 planes.
    TiffBuilder b(GetParam());
    // The three BitsPerSample values stand before SamplesPerPixel here, so the reader must not
    // judge their number by the default of one sample that holds at that moment.
    b.shorts(tag::ImageWidth, {4})
        .shorts(tag::ImageLength, {20})
        .shorts(tag::BitsPerSample, {8, 8, 8});
    b.shorts(tag::SamplesPerPixel, {3})
        .shorts(tag::RowsPerStrip, {10})
        .shorts(tag::PlanarConfiguration, {2});
    std::vector<std::vector<uint8_t>> strips;
    // A strip holds 10 rows of one plane, 4 bytes each, so 40 bytes. Six are needed: two per plane
    // for three planes.
    for (uint8_t k = 0; k < 6; ++k) strips.push_back(block(40, k));
    b.strips(strips);
    const std::vector<uint8_t> bytes = b.build();
    Opened f(bytes);
    ASSERT_NE(f.tif, nullptr);
    // stripsPerImage counts the strips of one plane, (20 + 10 - 1) / 10 = 2, while nStrips covers
    // all planes.
    EXPECT_EQ(f.tif->dir.stripsPerImage, 2u);
    ASSERT_EQ(f.tif->dir.nStrips, 6u);
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(f.tif->dir.stripOffset[k], b.blockOffset(0, k));
    EXPECT_EQ(f.tif->scanlineSizeCache, 4u);  // one sample per row in a plane
}

TEST_P(DirectoryReader, TiledImageCountsItsTiles)
{
    // 600 x 600 in 256 x 256 tiles: 3 across, 3 down.
    TiffBuilder b(GetParam());
    b.shorts(tag::ImageWidth, {600})
        .shorts(tag::ImageLength, {600})
        .shorts(tag::BitsPerSample, {8});
    b.shorts(tag::TileWidth, {256}).shorts(tag::TileLength, {256});
    std::vector<std::vector<uint8_t>> tiles;
    // Three bytes per tile are far below the size of a 256 x 256 tile. Reading a directory only
    // takes over the counts; it does not compare them with the tile size.
    for (uint8_t k = 0; k < 9; ++k) tiles.push_back(block(3, k));
    b.tiles(tiles);
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    EXPECT_EQ(isTiled(f.tif), 1);
    // (600 + 255) / 256 = 3 in either direction, so partly filled tiles at the right and bottom
    // edges count as full ones.
    EXPECT_EQ(f.tif->dir.stripsPerImage, 9u);
    ASSERT_EQ(f.tif->dir.nStrips, 9u);
    for (size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(f.tif->dir.stripOffset[k], b.blockOffset(0, k));
        EXPECT_EQ(f.tif->dir.stripByteCount[k], 3u);
    }
}

TEST_P(DirectoryReader, LaterByteCountsEntryOverwritesTheArray)
{
    // StripByteCounts and TileByteCounts fill the same array; the later entry wins.
    for (bool tileCountsLast : {true, false}) {
        SCOPED_TRACE(tileCountsLast ? "TileByteCounts last" : "StripByteCounts last");
        TiffBuilder b(GetParam());
        b.shorts(tag::ImageWidth, {32}).shorts(tag::ImageLength, {16});
        b.shorts(tag::TileWidth, {16}).shorts(tag::TileLength, {16});
        // The false leaves the byte counts out, so that the test can add both kinds itself, in the
        // order under test.
        b.tiles({block(4), block(4)}, false);
        if (tileCountsLast)
            b.longs(tag::StripByteCounts, {5, 6}).longs(tag::TileByteCounts, {7, 8});
        else b.longs(tag::TileByteCounts, {7, 8}).longs(tag::StripByteCounts, {5, 6});
        Opened f(b.build());
        ASSERT_NE(f.tif, nullptr);
        const uint32_t* counts = f.tif->dir.stripByteCount;
        // Values that differ in both elements show that the second entry replaced the array as a
        // whole.
        EXPECT_EQ(counts[0], tileCountsLast ? 7u : 5u);
        EXPECT_EQ(counts[1], tileCountsLast ? 8u : 6u);
        // Both flags stay set although only one set of values survives, so the flags do not tell
        // which entry supplied the array.
        EXPECT_TRUE(fieldIsSet(f.tif->dir, STRIP_BYTE_COUNTS));
        EXPECT_TRUE(fieldIsSet(f.tif->dir, TILE_BYTE_COUNTS));
    }
}

TEST_P(DirectoryReader, ZeroByteCountWithRowsPerStripKeepsRowsPerStrip)
{
    TiffBuilder b(GetParam());
    b.shorts(tag::ImageWidth, {20}).shorts(tag::ImageLength, {30}).shorts(tag::BitsPerSample, {8});
    // 64 rows per strip for 30 rows still gives one strip, which is the condition for replacing a
    // byte count of 0.
    b.shorts(tag::RowsPerStrip, {64});
    b.rawEntry(tag::StripOffsets, LONG, 1, 8u).rawEntry(tag::StripByteCounts, LONG, 1, 0u);
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    // The estimate uses the 30 rows of the image, 20 x 30 = 600, and not the 64 rows that the
    // strip could hold.
    EXPECT_EQ(f.tif->dir.stripByteCount[0], 600u);
    // The estimate sets rowsPerStrip to the image's rows only when the tag was absent; a value
    // from the file is kept even though it is larger than the image.
    EXPECT_EQ(f.tif->dir.rowsPerStrip, 64u);
}

// A bad resolution does not make the image unreadable, so the directory is accepted and the value
// becomes 1. Arrays and texts that lie beyond the stream are treated more strictly and fail the
// whole read.
TEST_P(DirectoryReader, UnreadableRationalsReadAsOne)
{
    struct Case {
        const char* name;
        std::pair<uint32_t, uint32_t> fraction;  // ignored when the field is given
        std::optional<uint32_t> field;           // an offset beyond the data
        float expected;
    };
    // The size of the files whose rational field is a literal offset.
    TiffBuilder probe(GetParam());
    plainStripped(probe, 4);
    probe.rawEntry(tag::XResolution, RATIONAL, 1, 0u);
    // Built once just to learn the length. The literal offset is four bytes whatever its value, so
    // the files of the last two cases have this same size.
    const auto size = static_cast<uint32_t>(probe.build().size());
    const Case cases[] = {
        {"Plain", {300, 2}, std::nullopt, 150.0f},
        {"DenominatorZero", {300, 0}, std::nullopt, 1.0f},
        {"BeyondTheEnd", {}, size + 16, 1.0f},
        {"PartlyBeyondTheEnd", {}, size - 4, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffBuilder b(GetParam());
        plainStripped(b, 4);
        // With size - 4 the numerator can be read but the denominator cannot; half a fraction must
        // not be used.
        if (c.field) b.rawEntry(tag::XResolution, RATIONAL, 1, *c.field);
        else b.rationals(tag::XResolution, {c.fraction});
        Opened f(b.build());
        ASSERT_NE(f.tif, nullptr);
        float x = 0;
        // The call returns 1 in each case: the field counts as present even when its value is the
        // substitute.
        ASSERT_EQ(getField(f.tif, tag::XResolution, &x), 1);
        EXPECT_FLOAT_EQ(x, c.expected);
    }
}

TEST_P(DirectoryReader, AsciiStopsAtNulOrCount)
{
    using Field = std::array<uint8_t, 4>;
    // Six bytes are more than the field of an entry holds, so both arrays go out of line.
    const std::vector<uint8_t> noNul = {'A', 'B', 'C', 'D', 'E', 'F'};
    const std::vector<uint8_t> innerNul = {'A', 'B', 0, 'D', 'E', 'F'};
    struct Case {
        const char* name;
        // The two byte arrays come in as arguments because a lambda that captured them could not
        // be converted to a function pointer.
        void (*build)(TiffBuilder&, const std::vector<uint8_t>&, const std::vector<uint8_t>&);
        std::string expected;
    };
    const Case cases[] = {
        // Out of line, and followed in the file by non-NUL bytes (the Software text).
        {"NoNulOutOfLine",
         [](TiffBuilder& b, auto& n, auto&) { b.entryBytes(tag::DocumentName, ASCII, 6, n); },
         "ABCDEF"},
        {"InnerNulOutOfLine",
         [](TiffBuilder& b, auto&, auto& i) { b.entryBytes(tag::DocumentName, ASCII, 6, i); },
         "AB"},
        // In the entry: three bytes counted, the fourth not.
        {"NoNulInEntry",
         [](TiffBuilder& b, auto&, auto&) {
             // The fourth byte, Z, is in the field but not in the count; reading it would give
             // WXYZ, which is the correct result of the next case.
             b.rawEntry(tag::DocumentName, ASCII, 3, Field{'W', 'X', 'Y', 'Z'});
         },
         "WXY"},
        {"FourInEntry",
         [](TiffBuilder& b, auto&, auto&) {
             b.rawEntry(tag::DocumentName, ASCII, 4, Field{'W', 'X', 'Y', 'Z'});
         },
         "WXYZ"},
        {"InnerNulInEntry",
         [](TiffBuilder& b, auto&, auto&) {
             b.rawEntry(tag::DocumentName, ASCII, 4, Field{'W', 0, 'Y', 'Z'});
         },
         "W"},
        {"EmptyText", [](TiffBuilder& b, auto&, auto&) { b.text(tag::DocumentName, ""); }, ""},
        {"Terminated", [](TiffBuilder& b, auto&, auto&) { b.text(tag::DocumentName, "page one"); },
         "page one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffBuilder b(GetParam());
        c.build(b, noNul, innerNul);
        // This text also has no terminator and is written after DocumentName, so a reader that ran
        // past the first count would pick up Z characters. Its own result is checked below as
        // well.
        b.entryBytes(tag::Software, ASCII, 6, {'Z', 'Z', 'Z', 'Z', 'Z', 'Z'});
        plainStripped(b, 4);
        Opened f(b.build());
        ASSERT_NE(f.tif, nullptr);
        EXPECT_EQ(text(f.tif, tag::DocumentName), c.expected);
        EXPECT_EQ(text(f.tif, tag::Software), "ZZZZZZ");
    }
}

TEST_P(DirectoryReader, HugeRowsPerStripGivesOneStrip)
{
    // (100 + 0xFFFFFFF0 - 1) would wrap in 32 bits and give 0 strips.
    TiffBuilder b(GetParam());
    b.shorts(tag::ImageWidth, {1}).shorts(tag::ImageLength, {100}).shorts(tag::BitsPerSample, {8});
    // 0xFFFFFFF0 + 99 is 2^32 + 83. Cut to 32 bits that leaves 83, and 83 divided by the strip
    // height is 0.
    b.longs(tag::RowsPerStrip, {0xFFFFFFF0});
    std::vector<uint8_t> rows(100);
    // A row is one byte and holds its own number, so the value read back names the row it came
    // from.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i);
    b.strips({rows});
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    EXPECT_EQ(f.tif->dir.stripsPerImage, 1u);
    EXPECT_EQ(f.tif->dir.nStrips, 1u);
    uint8_t row = 0;
    // Reading the last row shows that the single strip is usable and that its height does not
    // overflow in the row arithmetic either.
    ASSERT_EQ(readScanline(f.tif, &row, 99, 0), 1);
    EXPECT_EQ(row, 99u);
}

// ---------------------------------------------------------------------------------------
// A tag given twice in types whose rows lie in table order reads, and the later entry's value
// stands. So does either order when another entry between them moves the table position back:
// a lower tag, or one the table does not know.

struct RepeatedTagCase {
    const char* name;
    void (*build)(TiffBuilder&);
    uint16_t tag;
    uint32_t expected;
};

const RepeatedTagCase kRepeatedTags[] = {
    {"StripByteCountsLongThenShort",
     [](TiffBuilder& b) { b.longs(tag::StripByteCounts, {7}).shorts(tag::StripByteCounts, {8}); },
     tag::StripByteCounts, 8},
    {"ExtraSamplesShortThenByte",
     [](TiffBuilder& b) {
         b.longs(tag::StripByteCounts, {8});
         b.shorts(tag::ExtraSamples, {1}).bytes(tag::ExtraSamples, {2});
     },
     tag::ExtraSamples, 2},
    {"ShortThenLowerTagThenLong",
     [](TiffBuilder& b) {
         b.shorts(tag::StripByteCounts, {7});
         b.shorts(tag::ImageWidth, {4});
         b.longs(tag::StripByteCounts, {8});
     },
     tag::StripByteCounts, 8},
    {"ShortThenUnknownTagThenLong",
     [](TiffBuilder& b) {
         b.shorts(tag::StripByteCounts, {7});
         b.shorts(40000, {1});
         b.longs(tag::StripByteCounts, {8});
     },
     tag::StripByteCounts, 8},
};

class RepeatedTag : public ::testing::TestWithParam<std::tuple<ByteOrder, RepeatedTagCase>> {};

INSTANTIATE_TEST_SUITE_P(, RepeatedTag,
                         ::testing::Combine(::testing::Values(ByteOrder::Little, ByteOrder::Big),
                                            ::testing::ValuesIn(kRepeatedTags)),
                         [](const auto& info) {
                             return std::string(orderName(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST_P(RepeatedTag, ReadsWithTheLaterValue)
{
    const RepeatedTagCase& c = std::get<1>(GetParam());
    TiffBuilder b(std::get<0>(GetParam()));
    b.shorts(tag::ImageWidth, {4}).shorts(tag::ImageLength, {2}).shorts(tag::BitsPerSample, {8});
    b.strips({block(8)}, false);
    c.build(b);
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    if (c.tag == tag::StripByteCounts) {
        ASSERT_EQ(f.tif->dir.nStrips, 1u);
        EXPECT_EQ(f.tif->dir.stripByteCount[0], c.expected);
    } else {
        EXPECT_EQ(field32(f.tif, c.tag), c.expected);
    }
}

// ---------------------------------------------------------------------------------------
// Failures leave the handle as it was (all or nothing).

struct BrokenCase {
    const char* name;
    // Called for directory 1 of a three-directory file, so the entries here are read after a sound
    // directory has filled the handle.
    void (*build)(TiffBuilder&);  // the broken directory's entries
    // A stream fault instead of broken entries, set up right before each call.
    void (*fault)(MemoryStream&, const TiffBuilder&) = nullptr;
};

// A named function, so that the stream-fault cases can share one sound directory as their build
// member.
void stripped(TiffBuilder& b) { plainStripped(b, 4); }

const BrokenCase kBroken[] = {
    {"NoEntries", [](TiffBuilder&) {}},
    {"NoImageDimensions",
     [](TiffBuilder& b) { b.shorts(tag::BitsPerSample, {8}).strips({block(4)}); }},
    // Types the table does not list for the tag.
    {"ImageWidthRational",
     [](TiffBuilder& b) {
         b.rationals(tag::ImageWidth, {{4, 1}}).shorts(tag::ImageLength, {2}).strips({block(8)});
     }},
    {"BitsPerSampleLong",
     [](TiffBuilder& b) {
         b.longs(tag::BitsPerSample, {8});
         stripped(b);
     }},
    {"TileOffsetsShort",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {16})
             .shorts(tag::ImageLength, {16})
             .shorts(tag::TileWidth, {16});
         b.shorts(tag::TileLength, {16})
             .shorts(tag::TileOffsets, {8})
             .longs(tag::TileByteCounts, {4});
     }},
    // Counts the table fixes.
    {"ImageWidthCountTwo",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {4, 4}).shorts(tag::ImageLength, {2}).strips({block(8)});
     }},
    {"PageNumberCountOne",
     [](TiffBuilder& b) {
         stripped(b);
         b.shorts(tag::PageNumber, {1});
     }},
    // Offsets and byte counts.
    {"TwoOffsetsForOneStrip",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {4})
             .shorts(tag::ImageLength, {2})
             .longs(tag::StripOffsets, {8, 16});
     }},
    {"NoOffsets",
     [](TiffBuilder& b) { b.shorts(tag::ImageWidth, {4}).shorts(tag::ImageLength, {2}); }},
    {"TwoStripsWithoutByteCounts",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {4})
             .shorts(tag::ImageLength, {4})
             .shorts(tag::RowsPerStrip, {2});
         b.strips({block(8), block(8)}, false);
     }},
    {"SeparatePlanesWithTwoOffsets",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {4})
             .shorts(tag::ImageLength, {20})
             .shorts(tag::BitsPerSample, {8, 8, 8});
         b.shorts(tag::SamplesPerPixel, {3})
             .shorts(tag::RowsPerStrip, {10})
             .shorts(tag::PlanarConfiguration, {2});
         b.strips({block(40), block(40)});
     }},
    {"NineTilesEightOffsets",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {600}).shorts(tag::ImageLength, {600});
         b.shorts(tag::TileWidth, {256}).shorts(tag::TileLength, {256});
         b.tiles(std::vector<std::vector<uint8_t>>(8, block(2)));
     }},
    {"LongOffsetsCountZero",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {4}).rawEntry(tag::StripOffsets, LONG, 0, 0u);
     }},
    // Values setField refuses.
    {"SamplesPerPixelFive",
     [](TiffBuilder& b) {
         stripped(b);
         b.shorts(tag::SamplesPerPixel, {5});
     }},
    {"RowsPerStripZero",
     [](TiffBuilder& b) {
         stripped(b);
         b.shorts(tag::RowsPerStrip, {0});
     }},
    {"PlanarConfigurationThree",
     [](TiffBuilder& b) {
         stripped(b);
         b.shorts(tag::PlanarConfiguration, {3});
     }},
    {"TileWidthTwelve",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {16})
             .shorts(tag::ImageLength, {16})
             .shorts(tag::TileWidth, {12});
         b.shorts(tag::TileLength, {16}).tiles({block(4), block(4)});
     }},
    {"TileDepthZero",
     [](TiffBuilder& b) {
         stripped(b);
         b.shorts(tag::TileDepth, {0});
     }},
    {"FillOrderThree",
     [](TiffBuilder& b) {
         stripped(b);
         b.shorts(tag::FillOrder, {3});
     }},
    {"ResolutionUnitFour",
     [](TiffBuilder& b) {
         stripped(b);
         b.shorts(tag::ResolutionUnit, {4});
     }},
    {"DataTypeFour",
     [](TiffBuilder& b) {
         stripped(b);
         b.shorts(tag::DataType, {4});
     }},
    // A tag given twice searches its second type from the row its first type matched, and a
    // tag's rows stand LONG before SHORT (ExtraSamples: SHORT before BYTE).
    {"StripByteCountsShortThenLong",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {4}).shorts(tag::ImageLength, {2});
         b.strips({block(8)}, false);
         b.shorts(tag::StripByteCounts, {8}).longs(tag::StripByteCounts, {8});
     }},
    {"ExtraSamplesByteThenShort",
     [](TiffBuilder& b) {
         stripped(b);
         b.bytes(tag::ExtraSamples, {1}).shorts(tag::ExtraSamples, {2});
     }},
    {"EmptyAsciiEntry",
     [](TiffBuilder& b) {
         stripped(b);
         b.entryBytes(tag::DocumentName, ASCII, 0, {});
     }},
    // One value per sample, all equal.
    {"BitsPerSample8_8_16",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {4})
             .shorts(tag::ImageLength, {2})
             .shorts(tag::SamplesPerPixel, {3});
         b.shorts(tag::BitsPerSample, {8, 8, 16}).strips({block(24)});
     }},
    {"BitsPerSampleOnceForThreeSamples",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {4})
             .shorts(tag::ImageLength, {2})
             .shorts(tag::SamplesPerPixel, {3});
         b.shorts(tag::BitsPerSample, {8}).strips({block(24)});
     }},
    {"MaxSampleValue255_255_15",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {4})
             .shorts(tag::ImageLength, {2})
             .shorts(tag::SamplesPerPixel, {3});
         b.shorts(tag::BitsPerSample, {8, 8, 8})
             .shorts(tag::MaxSampleValue, {255, 255, 15})
             .strips({block(24)});
     }},
    {"CompressionTwiceForOneSample",
     [](TiffBuilder& b) {
         stripped(b);
         b.shorts(tag::Compression, {1, 1});
     }},
    // ColorMap: 3 x 2^bits values, at most 16 bits.
    {"ColorMapShortByOne",
     [](TiffBuilder& b) {
         stripped(b);
         std::vector<uint16_t> values = colormapValues(256);
         values.pop_back();
         b.shorts(tag::ColorMap, values);
     }},
    {"ColorMapBeforeBitsPerSampleWith768",
     [](TiffBuilder& b) {
         b.shorts(tag::ColorMap, colormapValues(256));
         stripped(b);
     }},
    {"ColorMapOfSeventeenBits",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {1})
             .shorts(tag::ImageLength, {1})
             .shorts(tag::BitsPerSample, {17});
         b.shorts(tag::ColorMap, colormapValues(1u << 17)).strips({block(4)});
     }},
    // A tiled image without depth has no tiles (so it needs no TileOffsets), while a host
    // counts them from the width and length it sees.
    {"TiledImageDepthZero",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {16})
             .shorts(tag::ImageLength, {16})
             .shorts(tag::TileWidth, {16});
         b.shorts(tag::TileLength, {16}).longs(tag::ImageDepth, {0});
     }},
    // Sizes that do not fit in 32 bits, or data the stream does not hold.
    {"AsciiCountBeyondTheStream",
     [](TiffBuilder& b) {
         stripped(b);
         b.rawEntry(tag::ImageDescription, ASCII, 0xFFFFFF00, 16u);
     }},
    {"StripOffsetsBeyondTheStream",
     [](TiffBuilder& b) {
         // 2^20 strips of one row; their 4 MiB of offsets are not in the file.
         b.shorts(tag::ImageWidth, {1})
             .longs(tag::ImageLength, {1u << 20})
             .shorts(tag::RowsPerStrip, {1});
         b.rawEntry(tag::StripOffsets, LONG, 1u << 20, 16u)
             .rawEntry(tag::StripByteCounts, LONG, 1u << 20, 16u);
     }},
    {"ShortCountTimesTwoBeyond32Bits",
     [](TiffBuilder& b) {
         stripped(b);
         b.rawEntry(tag::MaxSampleValue, SHORT, 0x80000002u, 16u);
     }},
    // 2^30 strips per plane x 4 planes: 2^32 strips, which wrap to none, and none would need
    // no offsets. (Compressed, so that the estimate for a missing byte count stays small.)
    {"StripCountBeyond32Bits",
     [](TiffBuilder& b) {
         b.shorts(tag::ImageWidth, {1})
             .longs(tag::ImageLength, {1u << 30})
             .shorts(tag::RowsPerStrip, {1});
         b.shorts(tag::SamplesPerPixel, {4}).shorts(tag::BitsPerSample, {8, 8, 8, 8});
         b.shorts(tag::PlanarConfiguration, {2}).shorts(tag::Compression, {5});
     }},
    // 2^19 x 2^19 in 8 x 8 tiles: 2^16 x 2^16 = 2^32 tiles, 0 when wrapped.
    {"TileCountBeyond32Bits",
     [](TiffBuilder& b) {
         b.longs(tag::ImageWidth, {1u << 19}).longs(tag::ImageLength, {1u << 19});
         b.shorts(tag::TileWidth, {8}).shorts(tag::TileLength, {8}).shorts(tag::Compression, {5});
     }},
    // 16 bits x 2^28 pixels = 2^32 bits in a row, 0 when wrapped.
    {"RowBitsBeyond32Bits",
     [](TiffBuilder& b) {
         b.longs(tag::ImageWidth, {1u << 28})
             .shorts(tag::ImageLength, {1})
             .shorts(tag::BitsPerSample, {16});
         b.strips({block(4)});
     }},
    // 2^16 bytes x 2^16 rows uncompressed: an estimate of 2^32 bytes, 0 when wrapped.
    {"EstimateBeyond32Bits",
     [](TiffBuilder& b) {
         b.longs(tag::ImageWidth, {1u << 16})
             .longs(tag::ImageLength, {1u << 16})
             .shorts(tag::BitsPerSample, {8});
         b.rawEntry(tag::StripOffsets, LONG, 1, 8u);
     }},
    // A sound directory behind a stream that fails.
    {"SeekToTheDirectoryLandsElsewhere", stripped,
     [](MemoryStream& s, const TiffBuilder& b) { s.failSeekTo(b.directoryOffset(1)); }},
    {"EntryCountUnreadable", stripped,
     [](MemoryStream& s, const TiffBuilder& b) { s.endReadsAt(b.directoryOffset(1) + 1); }},
    {"EntriesCutShort", stripped,
     [](MemoryStream& s, const TiffBuilder& b) {
         s.endReadsAt(b.directoryOffset(1) + 2 + 12 + 5);
     }},
};

class BrokenDirectory : public ::testing::TestWithParam<std::tuple<ByteOrder, BrokenCase>> {
protected:
    // Directory 0: tiled, three samples, with a text, a colormap and its arrays. Directory 1:
    // the broken one. Directory 2: a small stripped image.
    std::vector<uint8_t> buildFile(TiffBuilder& b)
    {
        // This directory is unlike the ones that follow in layout, samples, text and colormap, so
        // anything a failed read leaves behind or clears shows up in the description.
        b.shorts(tag::ImageWidth, {32})
            .shorts(tag::ImageLength, {16})
            .shorts(tag::BitsPerSample, {8, 8, 8});
        b.shorts(tag::SamplesPerPixel, {3}).shorts(tag::PhotometricInterpretation, {2});
        b.text(tag::DocumentName, "first page").shorts(tag::PageNumber, {0, 3});
        b.shorts(tag::ColorMap, colormapValues(256));
        b.shorts(tag::TileWidth, {16}).shorts(tag::TileLength, {16});
        // A 16 x 16 tile of three 8-bit samples holds 768 bytes, and a width of 32 needs two of
        // them.
        b.tiles({block(768, 1), block(768, 2)});
        b.directory();
        // The builder records the position of each directory, so the faults can be aimed at
        // directory 1 after the file has been built.
        std::get<1>(GetParam()).build(b);
        b.directory();
        // Directory 2 proves that the chain goes on behind the broken one: its entry count and
        // next offset are all a walk needs.
        plainStripped(b, 8, 4);
        return b.build();
    }

    void fault(MemoryStream& s, const TiffBuilder& b)
    {
        // Does nothing for the cases whose entries are broken; the test bodies call it for every
        // case and need no distinction.
        if (auto f = std::get<1>(GetParam()).fault) f(s, b);
    }

    static void clearFaults(MemoryStream& s)
    {
        // An index and an offset at the top of their ranges are out of reach for these small
        // files, which has the effect of no limit.
        s.failCall(SIZE_MAX);
        s.endReadsAt(UINT32_MAX);
    }

    static void expectNoHugeRead(const MemoryStream& s)
    {
        for (const StreamCall& call : s.calls()) {
            if (call.kind == StreamCall::Read) {
                // For a Read, first is the number of bytes asked for. The limit of 1 MiB leaves
                // room for the largest map in the table, 786432 bytes, and catches the 4 MiB array
                // and the huge text.
                EXPECT_LE(call.first, 1 << 20) << describe(call);
            }
        }
    }
};

INSTANTIATE_TEST_SUITE_P(, BrokenDirectory,
                         ::testing::Combine(::testing::Values(ByteOrder::Little, ByteOrder::Big),
                                            ::testing::ValuesIn(kBroken)),
                         [](const auto& info) {
                             return std::string(orderName(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST_P(BrokenDirectory, LeavesTheHandleAsItWas)
{
    TiffBuilder b(std::get<0>(GetParam()));
    Opened f(buildFile(b));
    ASSERT_NE(f.tif, nullptr);
    TiffFile* tif = f.tif;
    ASSERT_EQ(isTiled(tif), 1);
    // Taken with addresses, so a failed read that freed the old arrays and rebuilt equal ones
    // would also be noticed.
    const std::string before = describeHandle(tif);

    // readDirectory, with directory 1 next.
    tif->row = 7;
    // The cursor is given a position that looks valid, so that the reset expected after the
    // failure can be told apart from a cursor that was never set.
    tif->curStrip = 0;
    fault(f.stream, b);
    EXPECT_EQ(readDirectory(tif), 0);
    EXPECT_EQ(describeHandle(tif), before);
    // The cursor is the exception to "as it was": it is reset even when the read fails, so the
    // next scanline read has to load its strip again.
    EXPECT_EQ(tif->row, NONE32);
    EXPECT_EQ(tif->curStrip, NONE32);
    expectNoHugeRead(f.stream);
    clearFaults(f.stream);

    // setDirectory to it.
    tif->row = 7;
    tif->curStrip = 0;
    // The fault was cleared after the first call and has to be set up again, so that both ways of
    // reaching directory 1 meet the same failure.
    fault(f.stream, b);
    // setDirectory first finds the directory and then reads it. A failure in the second part must
    // also bring back the chain position, which describeHandle includes.
    EXPECT_EQ(setDirectory(tif, 1), 0);
    EXPECT_EQ(describeHandle(tif), before);
    EXPECT_EQ(tif->row, NONE32);
    EXPECT_EQ(tif->curStrip, NONE32);
    expectNoHugeRead(f.stream);
    clearFaults(f.stream);
}

TEST_P(BrokenDirectory, PagesAroundItStillCount)
{
    TiffBuilder b(std::get<0>(GetParam()));
    Opened f(buildFile(b));
    ASSERT_NE(f.tif, nullptr);
    TiffFile* tif = f.tif;

    // The walk passes directory 1 without reading its entries.
    ASSERT_EQ(setDirectory(tif, 2), 1);
    EXPECT_EQ(currentDirectory(tif), 2);
    EXPECT_EQ(tif->dir.imageWidth, 8u);
    // The snapshot is now that of directory 2; a failed step back has to leave this one in place
    // and not the first directory.
    const std::string third = describeHandle(tif);

    // Stepping back onto the broken page fails and stays on page 2.
    fault(f.stream, b);
    // The target is computed from currentDirectory, as a program paging backwards would do, so the
    // index must count the broken page too.
    EXPECT_EQ(setDirectory(tif, currentDirectory(tif) - 1), 0);
    EXPECT_EQ(describeHandle(tif), third);
    clearFaults(f.stream);

    ASSERT_EQ(setDirectory(tif, 0), 1);
    EXPECT_EQ(currentDirectory(tif), 0);
    EXPECT_EQ(tif->dir.imageWidth, 32u);
    EXPECT_EQ(isTiled(tif), 1);

    // Three directories in the chain: 3 is beyond it.
    EXPECT_EQ(setDirectory(tif, 3), 0);
    // Running past the end behaves differently from a broken directory: curDir moves to the last
    // directory and the offsets become 0, while the fields remain those of directory 0, here with
    // width 32.
    EXPECT_EQ(currentDirectory(tif), 2);
    EXPECT_EQ(tif->dirOffset, 0u);
    EXPECT_EQ(tif->nextDirOffset, 0u);
    EXPECT_EQ(tif->dir.imageWidth, 32u);
}

// ---------------------------------------------------------------------------------------
// The chain.

class DirectoryChain : public ::testing::TestWithParam<ByteOrder> {
protected:
    // Directories of widths 10, 20, 30, ...
    static void addDirectories(TiffBuilder& b, int count)
    {
        for (int k = 0; k < count; ++k) {
            // The builder starts with directory 0 open, so a new one is begun only from the second
            // on. The different widths identify the directory a record came from.
            if (k > 0) b.directory();
            plainStripped(b, static_cast<uint16_t>(10 * (k + 1)));
        }
    }
};
INSTANTIATE_TEST_SUITE_P(, DirectoryChain, ::testing::Values(ByteOrder::Little, ByteOrder::Big),
                         [](const auto& info) { return orderName(info.param); });

TEST_P(DirectoryChain, ReadDirectoryFollowsTheChain)
{
    TiffBuilder b(GetParam());
    addDirectories(b, 3);
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    // Opening the file has already read directory 0, so two calls are left before the end.
    for (int32_t k = 1; k < 3; ++k) {
        ASSERT_EQ(readDirectory(f.tif), 1);
        EXPECT_EQ(currentDirectory(f.tif), k);
        EXPECT_EQ(f.tif->dirOffset, b.directoryOffset(static_cast<size_t>(k)));
        EXPECT_EQ(f.tif->dir.imageWidth, 10u * static_cast<uint32_t>(k + 1));
    }
    EXPECT_EQ(f.tif->nextDirOffset, 0u);
    EXPECT_EQ(readDirectory(f.tif), 0);
    // At the end dirOffset becomes 0 although the call failed, while curDir and the fields still
    // describe the last directory. A failed read of a broken directory leaves dirOffset alone.
    EXPECT_EQ(f.tif->dirOffset, 0u);
    EXPECT_EQ(currentDirectory(f.tif), 2);
    EXPECT_EQ(f.tif->dir.imageWidth, 30u);
}

TEST_P(DirectoryChain, SetDirectoryZeroOrLessIsTheFirst)
{
    TiffBuilder b(GetParam());
    addDirectories(b, 3);
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    for (int32_t n : {0, -5}) {
        SCOPED_TRACE(n);
        // Moves away first, in both rounds, so that the return to directory 0 is a real change and
        // not a handle that stayed where it was.
        ASSERT_EQ(setDirectory(f.tif, 2), 1);
        ASSERT_EQ(setDirectory(f.tif, n), 1);
        EXPECT_EQ(currentDirectory(f.tif), 0);
        EXPECT_EQ(f.tif->dirOffset, b.directoryOffset(0));
        // The next offset must be restored as well; otherwise a following readDirectory would go
        // on from directory 2.
        EXPECT_EQ(f.tif->nextDirOffset, b.directoryOffset(1));
        EXPECT_EQ(f.tif->dir.imageWidth, 10u);
    }
}

TEST_P(DirectoryChain, SetDirectoryBeyondTheEndKeepsTheRecord)
{
    TiffBuilder b(GetParam());
    addDirectories(b, 3);
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    // From the last directory, a step forward.
    ASSERT_EQ(setDirectory(f.tif, 2), 1);
    // Directory 2 is current and stays so. Just the offsets change, which marks the position as
    // past the end.
    EXPECT_EQ(setDirectory(f.tif, 3), 0);
    EXPECT_EQ(currentDirectory(f.tif), 2);
    EXPECT_EQ(f.tif->dirOffset, 0u);
    EXPECT_EQ(f.tif->nextDirOffset, 0u);
    EXPECT_EQ(f.tif->dir.imageWidth, 30u);
    // From the first, well beyond: curDir names the last directory, the record the first.
    ASSERT_EQ(setDirectory(f.tif, 0), 1);
    EXPECT_EQ(setDirectory(f.tif, 6), 0);
    // The walk counts the directories it passes and stops at the last one, index 2, however far
    // beyond it the request was.
    EXPECT_EQ(currentDirectory(f.tif), 2);
    EXPECT_EQ(f.tif->dirOffset, 0u);
    EXPECT_EQ(f.tif->nextDirOffset, 0u);
    EXPECT_EQ(f.tif->dir.imageWidth, 10u);
    // Moving on from there works.
    ASSERT_EQ(setDirectory(f.tif, 1), 1);
    // A dirOffset of 0 does not block later calls: the walk can start again from the first
    // directory.
    EXPECT_EQ(f.tif->dir.imageWidth, 20u);
}

// The index of the call that starts reading directory `at`: the seek from the start to it.
size_t seekToDirectory(const std::vector<StreamCall>& calls, uint32_t at)
{
    // For a Seek, first is the offset and second the origin, 0 for the start of the file and 1 for
    // the current position. The result is calls.size() when there is no such seek, so callers have
    // to check it.
    size_t i = 0;
    while (i < calls.size() &&
           !(calls[i].kind == StreamCall::Seek && calls[i].second == 0 && calls[i].first == at))
        ++i;
    return i;
}

TEST_P(DirectoryChain, WalkReadsOnlyCountsAndNextOffsets)
{
    TiffBuilder b(GetParam());
    for (int k = 0; k < 4; ++k) {
        if (k > 0) b.directory();
        // The text is too long for its entry, so a walk that read values and not just counts would
        // produce extra reads.
        b.text(tag::DocumentName, "text stored out of line");
        plainStripped(b, static_cast<uint16_t>(10 * (k + 1)));
    }
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    // Drops the calls made while opening, so that index 0 is the first call of the walk.
    f.stream.clearCalls();
    ASSERT_EQ(setDirectory(f.tif, 3), 1);

    // Before directory 3 is read come the hops, four calls each: a seek to the directory
    // passed, its 2-byte entry count, a relative seek over its entries, its 4-byte next
    // offset. Having read only directory 0, the handle must hop over directories 1 and 2 to
    // find directory 3; from the first directory it hops over three.
    const std::vector<StreamCall>& calls = f.stream.calls();
    const size_t readStart = seekToDirectory(calls, b.directoryOffset(3));
    ASSERT_LT(readStart, calls.size()) << f.stream.callLog();
    ASSERT_EQ(readStart % 4, 0u) << f.stream.callLog();
    const size_t hops = readStart / 4;
    EXPECT_GE(hops, 2u);
    EXPECT_LE(hops, 3u);
    // DocumentName, three entries for size and depth, and two for the strip. A change to
    // plainStripped has to be carried over to this number.
    const int64_t entries = 12 * 6;  // every directory has six entries
    for (size_t h = 0; h < hops; ++h) {
        // Maps the hop to a directory whichever start was chosen: with two hops they pass
        // directories 1 and 2, with three they pass 0, 1 and 2.
        const size_t passed = 3 - hops + h;
        SCOPED_TRACE("hop over directory " + std::to_string(passed));
        const int64_t at = b.directoryOffset(passed);
        const StreamCall* c = &calls[4 * h];
        EXPECT_EQ(c[0].kind, StreamCall::Seek);
        EXPECT_EQ(c[0].first, at);
        EXPECT_EQ(c[0].second, 0);
        EXPECT_EQ(c[1].kind, StreamCall::Read);
        EXPECT_EQ(c[1].first, 2);
        EXPECT_EQ(c[1].second, at);
        EXPECT_EQ(c[2].kind, StreamCall::Seek);
        EXPECT_EQ(c[2].first, entries);
        EXPECT_EQ(c[2].second, 1);
        EXPECT_EQ(c[3].kind, StreamCall::Read);
        EXPECT_EQ(c[3].first, 4);
        // The next offset follows the 2-byte count and the 72 bytes of entries. For a Read, second
        // is the position it started from, so this also confirms the relative seek.
        EXPECT_EQ(c[3].second, at + 2 + entries);
    }
    // Everything after the walk is directory 3's own, which lies after the others.
    for (size_t i = readStart; i < calls.size(); ++i) {
        if (calls[i].kind == StreamCall::Read) {
            EXPECT_GE(calls[i].second, b.directoryOffset(3)) << describe(calls[i]);
        }
    }
    // The size of the stream is asked for once, for the directory that is really read, and not
    // during the hops.
    EXPECT_EQ(f.stream.count(StreamCall::Size), 1u);
    EXPECT_EQ(f.stream.count(StreamCall::Write), 0u);
    EXPECT_EQ(f.tif->dir.imageWidth, 40u);
}

TEST_P(DirectoryChain, WalkThatCannotReadFailsAndChangesNothing)
{
    TiffBuilder b(GetParam());
    addDirectories(b, 3);
    const std::vector<uint8_t> bytes = b.build();
    // The walk's seeks and reads, learnt from a first run (the relative seek over the
    // entries is left out: its result is not looked at).
    std::vector<size_t> walkCalls;
    {
        // The inner scope closes the trial handle before the real runs. They open the same bytes
        // again, so their calls come in the same order.
        Opened f(bytes);
        ASSERT_NE(f.tif, nullptr);
        f.stream.clearCalls();
        ASSERT_EQ(setDirectory(f.tif, 2), 1);
        const std::vector<StreamCall>& calls = f.stream.calls();
        const size_t readStart = seekToDirectory(calls, b.directoryOffset(2));
        // Stops where the target directory itself is read, since faults there belong to the
        // broken-directory tests.
        for (size_t i = 0; i < readStart && i < calls.size(); ++i)
            if (!(calls[i].kind == StreamCall::Seek && calls[i].second == 1))
                walkCalls.push_back(i);
    }
    // An empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(walkCalls.empty());
    for (size_t k : walkCalls) {
        SCOPED_TRACE(k);
        Opened f(bytes);
        ASSERT_NE(f.tif, nullptr);
        const std::string before = describeHandle(f.tif);
        f.tif->row = 1;
        f.tif->curStrip = 0;
        // Clearing here matches the first run, so index k means the same call in both.
        f.stream.clearCalls();
        f.stream.failCall(k);
        // A walk that fails must not be taken for the end of the chain: dirOffset keeps its value,
        // where the real end would set it to 0.
        EXPECT_EQ(setDirectory(f.tif, 2), 0) << f.stream.callLog();
        EXPECT_EQ(describeHandle(f.tif), before);
        EXPECT_EQ(f.tif->row, NONE32);
        EXPECT_EQ(f.tif->curStrip, NONE32);
    }
}

TEST_P(DirectoryChain, SelfCycleEndsTheChain)
{
    TiffBuilder b(GetParam());
    plainStripped(b, 10);
    // The last directory, here the only one, gets the offset of directory 0 as its next offset.
    b.nextDirectory(0);
    Opened f(b.build());
    ASSERT_NE(f.tif, nullptr);
    // The loop is recognised when the directory is read: the offset leads to a directory already
    // seen, so it is stored as 0 and later calls simply meet the end.
    EXPECT_EQ(f.tif->nextDirOffset, 0u);
    // The second round starts from the state the first one left, with dirOffset 0, and has to give
    // the same result.
    for (int32_t n : {1, 5}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(setDirectory(f.tif, n), 0);
        EXPECT_EQ(currentDirectory(f.tif), 0);
        EXPECT_EQ(f.tif->dirOffset, 0u);
        EXPECT_EQ(f.tif->nextDirOffset, 0u);
        EXPECT_EQ(f.tif->dir.imageWidth, 10u);
    }
    EXPECT_EQ(readDirectory(f.tif), 0);
    ASSERT_EQ(setDirectory(f.tif, 0), 1);
    // Going back to directory 0 restores its offset, so the handle is fully usable after running
    // into the end.
    EXPECT_EQ(f.tif->dirOffset, b.directoryOffset(0));
}

TEST_P(DirectoryChain, CycleToAnEarlierDirectoryEndsTheChain)
{
    // Target 0 closes a loop over the whole chain; target 1 leaves directory 0 outside it, so
    // comparing with the first directory alone would not be enough to detect it.
    for (size_t target : {0u, 1u}) {
        SCOPED_TRACE(target);
        TiffBuilder b(GetParam());
        addDirectories(b, 3);
        b.nextDirectory(target);  // directory 2 points back
        const std::vector<uint8_t> bytes = b.build();
        {
            // Stepping forward until it fails stops at the last directory.
            Opened f(bytes);
            ASSERT_NE(f.tif, nullptr);
            // The bound of 50 keeps the test finite if the cycle is not recognised; the count then
            // reports 50 where 2 is expected.
            int steps = 0;
            while (steps < 50 && setDirectory(f.tif, currentDirectory(f.tif) + 1) == 1) ++steps;
            EXPECT_EQ(steps, 2);
            EXPECT_EQ(currentDirectory(f.tif), 2);
            EXPECT_EQ(f.tif->dir.imageWidth, 30u);
            // The third call fails as at an ordinary end of the chain, with dirOffset 0 and the
            // last directory's fields kept.
            EXPECT_EQ(f.tif->dirOffset, 0u);
        }
        {
            // readDirectory stops there too.
            Opened f(bytes);
            ASSERT_NE(f.tif, nullptr);
            // The same bound, but this loop follows nextDirOffset from one directory to the next
            // and does not count from the start as setDirectory may.
            int steps = 0;
            while (steps < 50 && readDirectory(f.tif) == 1) ++steps;
            EXPECT_EQ(steps, 2);
            EXPECT_EQ(currentDirectory(f.tif), 2);
        }
        {
            // A walk that meets the cycle before any directory behind it was read.
            Opened f(bytes);
            ASSERT_NE(f.tif, nullptr);
            // Only directory 0 has been read at this point, so the walk has to notice the repeated
            // offset by itself while hopping.
            EXPECT_EQ(setDirectory(f.tif, 100), 0);
            EXPECT_EQ(currentDirectory(f.tif), 2);
            EXPECT_EQ(f.tif->dirOffset, 0u);
            EXPECT_EQ(f.tif->nextDirOffset, 0u);
            // The walk passed directories 1 and 2 without reading them, so the record is still
            // that of directory 0 although curDir says 2.
            EXPECT_EQ(f.tif->dir.imageWidth, 10u);
            ASSERT_EQ(setDirectory(f.tif, 2), 1);
            // Directory 2 does hold a next offset in the file. It reads as 0 because it points
            // back to a directory that comes earlier in the chain.
            EXPECT_EQ(f.tif->nextDirOffset, 0u);
            EXPECT_EQ(f.tif->dir.imageWidth, 30u);
        }
    }
}

}  // namespace
