// The directory record: storing values with their checks, reading them back, the defaults,
// and the release of the record's texts and arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tiff/directory.h"
#include "tiff/tag_table.h"
#include "tiff/tags.h"
#include "tiff/tiff_file.h"

namespace {

// Runs a directory record through its store, read, default and release calls, with no stream
// behind the handle. The fixture tests start from a record holding only defaults, store through
// setField, read back through getField, and look into tif.dir directly where those calls reveal
// nothing. Whether a tag is present depends on a bit in fieldsSet, and some tags share one, so
// bits and values are checked separately. Refusals are checked against a Snapshot taken just
// before the call. Two case tables drive parameterized fixtures, one for integer tags and one for
// defaults, and a last table ties fieldKind to the tag table.
constexpr uint32_t UNTOUCHED = 0xDEADBEEF;  // out values prefilled with this must stay so

// A fresh handle holding only the defaults, as a new file starts; no stream is needed.
class DirectoryRecord : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can rely on the defaults
    // being in place.
    void SetUp() override { ASSERT_EQ(defaultDirectory(&tif), 1); }
    // Releases the copies setField made. Tests that already called freeDirectory are fine, because
    // that call leaves the pointers null.
    void TearDown() override { freeDirectory(&tif); }

    // Takes a field bit, not a tag: two tags sharing a bit, such as TileWidth and TileLength,
    // cannot be told apart here.
    bool present(unsigned bit) const { return fieldIsSet(tif.dir, bit); }

    // The record and the flags exactly as they stand, for "nothing changed" checks.
    struct Snapshot {
        // A shallow copy: texts and colour channels are held as addresses that still belong to
        // tif, so a Snapshot must never be released, nor its pointers followed once tif has
        // replaced them.
        TiffDirectory dir;
        uint16_t flags;
    };
    Snapshot snapshot() const { return Snapshot{tif.dir, tif.flags}; }
    void expectUnchanged(const Snapshot& s) const
    {
        // The byte comparison sees pointers by address. A text replaced by an equal new copy
        // counts as a change, while an edit inside an existing buffer goes unnoticed.
        EXPECT_EQ(std::memcmp(&s.dir, &tif.dir, sizeof(TiffDirectory)), 0) << "record changed";
        EXPECT_EQ(s.flags, tif.flags) << "flags changed";
    }

    // The braces value-initialize the handle, so the IS_TILED checks do not start from leftover
    // memory.
    TiffFile tif{};
};

// ---- Defaults and the release of memory ----

TEST_F(DirectoryRecord, DefaultsHoldOnlyCompression)
{
    // Comparing the whole word, not just one bit, makes any additional tag marked by the defaults
    // fail the test.
    EXPECT_EQ(tif.dir.fieldsSet[0], 1u << COMPRESSION);
    EXPECT_EQ(tif.dir.fieldsSet[1], 0u);
    uint32_t value = UNTOUCHED;
    EXPECT_EQ(getField(&tif, tag::Compression, &value), 1);
    EXPECT_EQ(value, 1u);
    value = UNTOUCHED;
    // An absent tag returns 0 and must leave the caller's variable alone, so callers can keep a
    // fallback value in it.
    EXPECT_EQ(getField(&tif, tag::ImageWidth, &value), 0);
    EXPECT_EQ(value, UNTOUCHED);

    // These members are read directly because getField refuses tags whose bit is clear, which
    // would hide their defaults.
    const TiffDirectory& d = tif.dir;
    EXPECT_EQ(d.tileWidth, NONE32);
    EXPECT_EQ(d.tileLength, NONE32);
    EXPECT_EQ(d.rowsPerStrip, NONE32);
    EXPECT_EQ(d.tileDepth, 1u);
    EXPECT_EQ(d.imageDepth, 1u);
    // Zero is a value setField refuses for PlanarConfiguration, so it can only stand here while no
    // accepted value has been stored.
    EXPECT_EQ(d.planarConfig, 0);
    EXPECT_EQ(d.resolutionUnit, 2);
    EXPECT_EQ(d.make, nullptr);
    EXPECT_EQ(d.colormap[0], nullptr);
    EXPECT_EQ(d.stripOffset, nullptr);
}

TEST_F(DirectoryRecord, DefaultDirectoryResetsAFilledRecord)
{
    // The width is stored before RowsPerStrip so that the latter copies 640 into tileWidth, giving
    // the reset one more member to restore.
    ASSERT_EQ(setField(&tif, tag::ImageWidth, 640u), 1);
    ASSERT_EQ(setField(&tif, tag::BitsPerSample, 8u), 1);
    ASSERT_EQ(setField(&tif, tag::Software, "tool"), 1);
    ASSERT_EQ(setField(&tif, tag::RowsPerStrip, 16u), 1);
    // The order matters: freeDirectory releases the text copy but leaves numbers and bits, and
    // defaultDirectory then resets those.
    freeDirectory(&tif);
    ASSERT_EQ(defaultDirectory(&tif), 1);
    EXPECT_EQ(tif.dir.fieldsSet[0], 1u << COMPRESSION);
    EXPECT_EQ(tif.dir.fieldsSet[1], 0u);
    EXPECT_EQ(tif.dir.imageWidth, 0u);
    EXPECT_EQ(tif.dir.bitsPerSample, 1);
    EXPECT_EQ(tif.dir.rowsPerStrip, NONE32);
    // tileWidth was never set by its own tag here; it held 640 through RowsPerStrip and must still
    // return to its default.
    EXPECT_EQ(tif.dir.tileWidth, NONE32);
    EXPECT_EQ(tif.dir.software, nullptr);
}

TEST_F(DirectoryRecord, FreeDirectoryReleasesPointersAndKeepsBits)
{
    ASSERT_EQ(setField(&tif, tag::Make, "Acme"), 1);
    ASSERT_EQ(setField(&tif, tag::ImageWidth, 640u), 1);
    const std::vector<uint16_t> channel(2, 7);  // bitsPerSample 1: two entries
    // One source array can serve all three channels because the record makes its own copies of
    // them.
    ASSERT_EQ(setField(&tif, tag::ColorMap, channel.data(), channel.data(), channel.data()), 1);
    // Strip arrays (the directory reader's, in the record's storage): only forgotten.
    uint32_t offsets[2] = {8, 16}, counts[2] = {8, 8};
    // Both arrays live on the stack, so handing them to a deallocator would be an error; the
    // release may only set these two pointers to null.
    tif.dir.stripOffset = offsets;
    tif.dir.stripByteCount = counts;
    // The bits are saved after all the setField calls, so the comparison below covers Make,
    // ImageWidth and ColorMap as well as Compression.
    const uint32_t bits0 = tif.dir.fieldsSet[0];
    const uint32_t bits1 = tif.dir.fieldsSet[1];

    freeDirectory(&tif);
    EXPECT_EQ(tif.dir.fieldsSet[0], bits0);
    EXPECT_EQ(tif.dir.fieldsSet[1], bits1);
    EXPECT_EQ(tif.dir.imageWidth, 640u) << "values other than pointers stay";
    // Starting from non-null shows that getField really wrote the null found below, rather than
    // leaving the variable as it was.
    char* make = reinterpret_cast<char*>(&tif);  // any non-null value
    EXPECT_EQ(getField(&tif, tag::Make, &make), 1) << "the bit stays set";
    EXPECT_EQ(make, nullptr);
    for (uint16_t* c : tif.dir.colormap) EXPECT_EQ(c, nullptr);
    EXPECT_EQ(tif.dir.stripOffset, nullptr);
    EXPECT_EQ(tif.dir.stripByteCount, nullptr);
    // Works only because the first call nulled the pointers; TearDown then makes a third call on
    // the same record.
    freeDirectory(&tif);  // a second release finds nothing to free
}

// ---- Integer tags: what setField accepts, stores and getField gives back ----

struct IntCase {
    // Becomes the suffix of the test name, so it must be unique in the table and use only letters,
    // digits and underscores; hence minus1 rather than -1.
    const char* name;
    uint16_t tag;
    // Signed, so that -1 can stand for the bit pattern 0xFFFFFFFF when a check or a 32-bit field
    // reads it as unsigned.
    int32_t value;
    bool accepted;
    // Differs from value where a field keeps only 16 bits or ignores the input: 0x12345 reads back
    // as 0x2345, Orientation 9 as 1. Refused cases never look at it.
    uint32_t readBack;  // for an accepted value: what getField writes
    unsigned bit;       // the field bit the tag marks
};

// Combines the fixture with the case table, so each case gets a fresh record and cannot see bits
// set by another.
class SetIntegerField : public DirectoryRecord, public ::testing::WithParamInterface<IntCase> {};

// A refused case must return 0 and leave record and flags identical. An accepted one must return
// 1, mark its bit and no other, and read back as the table says.
TEST_P(SetIntegerField, AcceptsOrRefuses)
{
    const IntCase& c = GetParam();
    // Must be taken before setField: the refusal branch compares against it, and the accepted
    // branch builds its expected bits from it.
    const Snapshot before = snapshot();
    const int result = setField(&tif, c.tag, c.value);
    if (!c.accepted) {
        EXPECT_EQ(result, 0);
        expectUnchanged(before);
        return;
    }
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(present(c.bit));
    // Exactly this bit was added (Compression stays).
    uint32_t expected[2] = {before.dir.fieldsSet[0], before.dir.fieldsSet[1]};
    // Picks the word and the position in it: bit 33 would be word 1, position 1. For Compression
    // the bit is already set, so the OR changes nothing and the expectation still holds.
    expected[c.bit / 32] |= 1u << (c.bit % 32);
    EXPECT_EQ(tif.dir.fieldsSet[0], expected[0]);
    EXPECT_EQ(tif.dir.fieldsSet[1], expected[1]);
    uint32_t out = UNTOUCHED;  // a 16-bit field must still fill all 32 bits
    EXPECT_EQ(getField(&tif, c.tag, &out), 1);
    EXPECT_EQ(out, c.readBack);
}

// Values are passed as the 32-bit integer the variable argument list carries. Values whose
// low 16 bits alone would pass (65537 = 0x10001) show that a check looks at the whole value.
INSTANTIATE_TEST_SUITE_P(
    Values, SetIntegerField,
    ::testing::Values(
        IntCase{"FillOrder_1", tag::FillOrder, 1, true, 1, FILL_ORDER},
        IntCase{"FillOrder_2", tag::FillOrder, 2, true, 2, FILL_ORDER},
        IntCase{"FillOrder_0", tag::FillOrder, 0, false, 0, FILL_ORDER},
        IntCase{"FillOrder_3", tag::FillOrder, 3, false, 0, FILL_ORDER},
        IntCase{"FillOrder_65537", tag::FillOrder, 0x10001, false, 0, FILL_ORDER},
        IntCase{"PlanarConfiguration_2", tag::PlanarConfiguration, 2, true, 2, PLANAR_CONFIG},
        IntCase{"PlanarConfiguration_0", tag::PlanarConfiguration, 0, false, 0, PLANAR_CONFIG},
        IntCase{"PlanarConfiguration_3", tag::PlanarConfiguration, 3, false, 0, PLANAR_CONFIG},
        // Out of range: accepted and marked present, but the default 1 stays.
        IntCase{"Orientation_8", tag::Orientation, 8, true, 8, ORIENTATION},
        IntCase{"Orientation_9", tag::Orientation, 9, true, 1, ORIENTATION},
        IntCase{"Orientation_0", tag::Orientation, 0, true, 1, ORIENTATION},
        IntCase{"Orientation_minus1", tag::Orientation, -1, true, 1, ORIENTATION},
        IntCase{"Orientation_65539", tag::Orientation, 0x10003, true, 1, ORIENTATION},
        IntCase{"SamplesPerPixel_1", tag::SamplesPerPixel, 1, true, 1, SAMPLES_PER_PIXEL},
        IntCase{"SamplesPerPixel_4", tag::SamplesPerPixel, 4, true, 4, SAMPLES_PER_PIXEL},
        IntCase{"SamplesPerPixel_0", tag::SamplesPerPixel, 0, false, 0, SAMPLES_PER_PIXEL},
        IntCase{"SamplesPerPixel_5", tag::SamplesPerPixel, 5, false, 0, SAMPLES_PER_PIXEL},
        IntCase{"SamplesPerPixel_minus1", tag::SamplesPerPixel, -1, false, 0, SAMPLES_PER_PIXEL},
        IntCase{"SamplesPerPixel_65537", tag::SamplesPerPixel, 0x10001, false, 0,
                SAMPLES_PER_PIXEL},
        IntCase{"ResolutionUnit_1", tag::ResolutionUnit, 1, true, 1, RESOLUTION_UNIT},
        IntCase{"ResolutionUnit_3", tag::ResolutionUnit, 3, true, 3, RESOLUTION_UNIT},
        IntCase{"ResolutionUnit_0", tag::ResolutionUnit, 0, false, 0, RESOLUTION_UNIT},
        IntCase{"ResolutionUnit_4", tag::ResolutionUnit, 4, false, 0, RESOLUTION_UNIT},
        IntCase{"ResolutionUnit_minus1", tag::ResolutionUnit, -1, false, 0, RESOLUTION_UNIT},
        IntCase{"DataType_0", tag::DataType, 0, true, 0, DATA_TYPE},
        IntCase{"DataType_3", tag::DataType, 3, true, 3, DATA_TYPE},
        IntCase{"DataType_4", tag::DataType, 4, false, 0, DATA_TYPE},
        // Compared unsigned: -1 is 0xFFFFFFFF, far above 3.
        IntCase{"DataType_minus1", tag::DataType, -1, false, 0, DATA_TYPE},
        IntCase{"TileWidth_0", tag::TileWidth, 0, true, 0, TILE_DIMENSIONS},
        IntCase{"TileWidth_16", tag::TileWidth, 16, true, 16, TILE_DIMENSIONS},
        IntCase{"TileWidth_Top", tag::TileWidth, -8, true, 0xFFFFFFF8u, TILE_DIMENSIONS},
        IntCase{"TileWidth_12", tag::TileWidth, 12, false, 0, TILE_DIMENSIONS},
        IntCase{"TileWidth_1", tag::TileWidth, 1, false, 0, TILE_DIMENSIONS},
        IntCase{"TileLength_8", tag::TileLength, 8, true, 8, TILE_DIMENSIONS},
        IntCase{"TileLength_4", tag::TileLength, 4, false, 0, TILE_DIMENSIONS},
        IntCase{"TileDepth_0", tag::TileDepth, 0, false, 0, TILE_DEPTH},
        IntCase{"TileDepth_3", tag::TileDepth, 3, true, 3, TILE_DEPTH},
        IntCase{"RowsPerStrip_0", tag::RowsPerStrip, 0, false, 0, ROWS_PER_STRIP},
        IntCase{"RowsPerStrip_1", tag::RowsPerStrip, 1, true, 1, ROWS_PER_STRIP},
        IntCase{"RowsPerStrip_All", tag::RowsPerStrip, -1, true, 0xFFFFFFFFu, ROWS_PER_STRIP},
        // 16-bit fields keep the low 16 bits and give them back zero-extended.
        IntCase{"MinSampleValue_Low16", tag::MinSampleValue, 0x12345, true, 0x2345,
                MIN_SAMPLE_VALUE},
        IntCase{"MaxSampleValue_Low16", tag::MaxSampleValue, 0x1FFFF, true, 0xFFFF,
                MAX_SAMPLE_VALUE},
        IntCase{"BitsPerSample_Low16", tag::BitsPerSample, 0x10008, true, 8, BITS_PER_SAMPLE},
        IntCase{"Compression_Low16", tag::Compression, 0x18005, true, 0x8005, COMPRESSION},
        IntCase{"NewSubfileType_1", tag::NewSubfileType, 1, true, 1, SUBFILE_TYPE},
        IntCase{"Photometric_Low16", tag::PhotometricInterpretation, -1, true, 0xFFFF, PHOTOMETRIC},
        IntCase{"Predictor_2", tag::Predictor, 2, true, 2, PREDICTOR},
        IntCase{"Threshholding_Low16", tag::Threshholding, 0x30002, true, 2, THRESHOLDING},
        IntCase{"ExtraSamples_1", tag::ExtraSamples, 1, true, 1, EXTRA_SAMPLES},
        IntCase{"Matteing_1", tag::Matteing, 1, true, 1, MATTEING},
        IntCase{"CleanFaxData_2", tag::CleanFaxData, 2, true, 2, CLEAN_FAX_DATA},
        IntCase{"ConsecutiveBadFaxLines_9", tag::ConsecutiveBadFaxLines, 9, true, 9, BAD_FAX_RUN},
        // 32-bit fields keep all 32 bits.
        IntCase{"ImageWidth_Max", tag::ImageWidth, -1, true, 0xFFFFFFFFu, IMAGE_DIMENSIONS},
        IntCase{"ImageLength_70000", tag::ImageLength, 70000, true, 70000, IMAGE_DIMENSIONS},
        IntCase{"ImageDepth_0", tag::ImageDepth, 0, true, 0, IMAGE_DEPTH},
        IntCase{"T4Options_Big", tag::T4Options, 0x12345678, true, 0x12345678, GROUP3_OPTIONS},
        IntCase{"T6Options_2", tag::T6Options, 2, true, 2, GROUP4_OPTIONS},
        IntCase{"BadFaxLines_70000", tag::BadFaxLines, 70000, true, 70000, BAD_FAX_LINES}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers both directions: setField must refuse these tags without side effects, and getField must
// report them absent without writing to the output.
TEST_F(DirectoryRecord, RefusedTagsChangeNothing)
{
    // The strip arrays are the directory reader's alone; SubfileType and tags outside the
    // table are not stored at all.
    uint32_t array[2] = {1, 2};
    // Tag 0 is included because it marks the end of tagInfoTable, so a lookup must not take that
    // closing row for a real tag.
    for (uint16_t t :
         {tag::StripOffsets, tag::StripByteCounts, tag::TileOffsets, tag::TileByteCounts,
          tag::SubfileType, tag::TransferFunction, tag::InkSet, uint16_t{0}}) {
        // Taken anew in each round, so a change is reported against the tag that caused it and not
        // against the later ones.
        const Snapshot before = snapshot();
        EXPECT_EQ(setField(&tif, t, array), 0) << "tag " << t;
        expectUnchanged(before);
        // Points at a known address beforehand, so the last check can tell that getField left the
        // pointer alone.
        uint32_t* out = array;
        EXPECT_EQ(getField(&tif, t, &out), 0) << "tag " << t;
        EXPECT_EQ(out, array);
    }
}

// ---- Tile extents, IS_TILED and RowsPerStrip ----

TEST_F(DirectoryRecord, TileExtentsSetIsTiledRefusalsDoNot)
{
    // Neither 12 nor 20 is a multiple of 8; both leave a remainder of 4. The refusal must come
    // before IS_TILED is raised, or a bad extent would turn a strip image into a tiled one.
    EXPECT_EQ(setField(&tif, tag::TileWidth, 12u), 0);
    EXPECT_EQ(setField(&tif, tag::TileLength, 20u), 0);
    EXPECT_EQ(tif.flags & IS_TILED, 0);
    EXPECT_EQ(tif.dir.tileWidth, NONE32);

    // Zero passes the multiple-of-8 check, so it is stored and raises the flag like any other
    // accepted extent.
    EXPECT_EQ(setField(&tif, tag::TileLength, 0u), 1);
    EXPECT_NE(tif.flags & IS_TILED, 0);
    EXPECT_EQ(tif.dir.tileLength, 0u);
    EXPECT_EQ(tif.dir.tileWidth, NONE32) << "TileLength leaves the width alone";
}

TEST_F(DirectoryRecord, RowsPerStripMakesAStripAnImageWideTile)
{
    // The width has to be known first, because RowsPerStrip copies the current imageWidth into
    // tileWidth.
    ASSERT_EQ(setField(&tif, tag::ImageWidth, 100u), 1);
    ASSERT_EQ(setField(&tif, tag::RowsPerStrip, 8u), 1);
    EXPECT_EQ(tif.dir.rowsPerStrip, 8u);
    EXPECT_EQ(tif.dir.tileLength, 8u);
    EXPECT_EQ(tif.dir.tileWidth, 100u);
    // Only the tile tags raise IS_TILED. The extents are filled in for strips too, so they cannot
    // be used to tell the two layouts apart.
    EXPECT_EQ(tif.flags & IS_TILED, 0) << "a strip is no tile";
    uint32_t out = UNTOUCHED;
    // RowsPerStrip marks its own bit and not TILE_DIMENSIONS, so the 100 in tileWidth stays
    // invisible to getField.
    EXPECT_EQ(getField(&tif, tag::TileWidth, &out), 0) << "stored without its tag";
    EXPECT_EQ(out, UNTOUCHED);

    // Refused: rows, tile extents and bits all stay.
    const Snapshot before = snapshot();
    // The zero check must run before any store; otherwise tileLength would become 0 although the
    // call reports failure.
    EXPECT_EQ(setField(&tif, tag::RowsPerStrip, 0u), 0);
    expectUnchanged(before);
    EXPECT_EQ(tif.dir.tileWidth, 100u);
    EXPECT_EQ(tif.dir.tileLength, 8u);
}

TEST_F(DirectoryRecord, RowsPerStripAfterTileWidthOverridesIt)
{
    // The last call wins: RowsPerStrip replaces the explicit width 256 with the image width 100,
    // even though TileWidth was set by its own tag.
    ASSERT_EQ(setField(&tif, tag::ImageWidth, 100u), 1);
    ASSERT_EQ(setField(&tif, tag::TileWidth, 256u), 1);
    ASSERT_EQ(setField(&tif, tag::RowsPerStrip, 16u), 1);
    EXPECT_EQ(tif.dir.tileWidth, 100u);
    EXPECT_EQ(tif.dir.tileLength, 16u);
}

TEST_F(DirectoryRecord, TileWidthAfterRowsPerStripStays)
{
    // The reverse order of the test above: the later TileWidth replaces only the copied width 100,
    // while the length 16 from RowsPerStrip remains.
    ASSERT_EQ(setField(&tif, tag::ImageWidth, 100u), 1);
    ASSERT_EQ(setField(&tif, tag::RowsPerStrip, 16u), 1);
    ASSERT_EQ(setField(&tif, tag::TileWidth, 256u), 1);
    EXPECT_EQ(tif.dir.tileWidth, 256u);
    EXPECT_EQ(tif.dir.tileLength, 16u);
}

TEST_F(DirectoryRecord, RowsPerStripTakesTheImageWidthOfTheMoment)
{
    // With no width stored yet, imageWidth is still 0 and that is what gets copied. Setting
    // ImageWidth to 100 afterwards does not update tileWidth, so callers must store the width
    // first.
    ASSERT_EQ(setField(&tif, tag::RowsPerStrip, 16u), 1);
    ASSERT_EQ(setField(&tif, tag::ImageWidth, 100u), 1);
    EXPECT_EQ(tif.dir.tileWidth, 0u);
}

// ---- Shared field bits ----

TEST_F(DirectoryRecord, SharedBitsMakeThePartnerPresentWithItsValue)
{
    // One shared bit seen from the other side: after set has been stored, partner must read as
    // present although nobody gave it a value.
    struct Pair {
        uint16_t set;
        uint32_t value;
        uint16_t partner;
        uint32_t partnerValue;  // what the partner holds without being set
    };
    const Pair pairs[] = {
        {tag::ImageWidth, 640, tag::ImageLength, 0},
        {tag::ImageLength, 480, tag::ImageWidth, 0},
        {tag::TileWidth, 16, tag::TileLength, NONE32},
    };
    for (const Pair& p : pairs) {
        // Without this reset the second round would find the width 640 left by the first, instead
        // of the default 0 it expects.
        freeDirectory(&tif);
        ASSERT_EQ(defaultDirectory(&tif), 1);
        ASSERT_EQ(setField(&tif, p.set, p.value), 1);
        uint32_t out = UNTOUCHED;
        EXPECT_EQ(getField(&tif, p.partner, &out), 1) << "partner of " << p.set;
        EXPECT_EQ(out, p.partnerValue) << "partner of " << p.set;
    }

    // Passed as doubles, the type in which a variable argument list carries floating-point values;
    // getField writes a float.
    ASSERT_EQ(setField(&tif, tag::XResolution, 300.0), 1);
    ASSERT_EQ(setField(&tif, tag::XPosition, 2.5), 1);
    // Starts at -1 so that a delivered 0 can be told from an untouched variable.
    float f = -1.0f;
    EXPECT_EQ(getField(&tif, tag::YResolution, &f), 1);
    EXPECT_EQ(f, 0.0f);
    f = -1.0f;
    EXPECT_EQ(getField(&tif, tag::YPosition, &f), 1);
    EXPECT_EQ(f, 0.0f);

    // SubfileType is present through NewSubfileType, and writes nothing.
    uint32_t out = UNTOUCHED;
    // Asked first while the shared bit is still clear, to show that the later 1 comes from
    // NewSubfileType alone.
    EXPECT_EQ(getField(&tif, tag::SubfileType, &out), 0);
    ASSERT_EQ(setField(&tif, tag::NewSubfileType, 1u), 1);
    // A return of 1 does not promise a written value for this tag: callers learn only that the bit
    // is set.
    EXPECT_EQ(getField(&tif, tag::SubfileType, &out), 1);
    EXPECT_EQ(out, UNTOUCHED);
}

// ---- Rationals, pairs ----

TEST_F(DirectoryRecord, RationalsBecomeTheNearestFloat)
{
    // 0.1 lies between two floats; the nearest is the literal 0.1f, truncation would give the
    // one below. Each tag must land in its own field.
    ASSERT_EQ(setField(&tif, tag::XResolution, 72.0), 1);
    ASSERT_EQ(setField(&tif, tag::YResolution, 0.1), 1);
    ASSERT_EQ(setField(&tif, tag::XPosition, 1.0 / 3.0), 1);
    // 1e10 is 9765625 times 1024, and that factor fits in 24 bits, so a float holds it exactly and
    // the equality check below is sound.
    ASSERT_EQ(setField(&tif, tag::YPosition, 1e10), 1);
    float x = 0, y = 0, px = 0, py = 0;
    EXPECT_EQ(getField(&tif, tag::XResolution, &x), 1);
    EXPECT_EQ(getField(&tif, tag::YResolution, &y), 1);
    EXPECT_EQ(getField(&tif, tag::XPosition, &px), 1);
    EXPECT_EQ(getField(&tif, tag::YPosition, &py), 1);
    EXPECT_EQ(x, 72.0f);
    EXPECT_EQ(y, 0.1f);
    EXPECT_EQ(px, 1.0f / 3.0f);
    EXPECT_EQ(py, 1e10f);
}

TEST_F(DirectoryRecord, PageNumberAndHalftoneHintsGiveTwoValues)
{
    // Both values travel as 32-bit integers and are cut to 16 bits: 0x10007 keeps 7, and
    // 0xFFFF0010 below keeps 0x10.
    ASSERT_EQ(setField(&tif, tag::PageNumber, 3u, 0x10007u), 1);
    ASSERT_EQ(setField(&tif, tag::HalftoneHints, 0xFFFF0010u, 200u), 1);
    // Prefilled in all 32 bits, so a getField that wrote only 16 of them would leave 0xDEAD in the
    // upper half and fail the comparison.
    uint32_t a = UNTOUCHED, b = UNTOUCHED;
    EXPECT_EQ(getField(&tif, tag::PageNumber, &a, &b), 1);
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(b, 7u) << "low 16 bits of the second value";
    a = b = UNTOUCHED;
    EXPECT_EQ(getField(&tif, tag::HalftoneHints, &a, &b), 1);
    EXPECT_EQ(a, 0x10u);
    EXPECT_EQ(b, 200u);
}

// ---- Texts ----

TEST_F(DirectoryRecord, TextsAreCopiedEachIntoItsOwnField)
{
    const uint16_t texts[] = {tag::DocumentName, tag::ImageDescription, tag::Make,
                              tag::Model,        tag::PageName,         tag::Software,
                              tag::DateTime,     tag::Artist,           tag::HostComputer};
    // Keeps the caller's strings alive until the end, so their addresses can be compared with the
    // record's copies and one of them altered.
    std::vector<std::string> given;
    for (uint16_t t : texts) {
        given.push_back("text of " + std::to_string(t));
        ASSERT_EQ(setField(&tif, t, given.back().c_str()), 1) << t;
    }
    // Reading starts only after every text has been stored; if two tags shared a member, the
    // earlier one would now show the later one's text.
    for (size_t i = 0; i < given.size(); ++i) {
        char* out = nullptr;
        ASSERT_EQ(getField(&tif, texts[i], &out), 1) << texts[i];
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, given[i].c_str());
        EXPECT_NE(out, given[i].c_str()) << "the record holds its own copy";
    }
    // Changing the caller's text afterwards does not reach the copy.
    given[2][0] = 'X';
    char* make = nullptr;
    ASSERT_EQ(getField(&tif, tag::Make, &make), 1);
    EXPECT_EQ(make[0], 't');
}

TEST_F(DirectoryRecord, TextSetToNullStaysPresent)
{
    ASSERT_EQ(setField(&tif, tag::DocumentName, "scan"), 1);
    // The cast sends a null of the pointer type a text argument has. Setting null drops the old
    // text but does not clear the tag's bit.
    ASSERT_EQ(setField(&tif, tag::DocumentName, static_cast<const char*>(nullptr)), 1);
    // A non-null start shows that getField delivers the null itself; callers must therefore test
    // the pointer even when the call returns 1.
    char* out = reinterpret_cast<char*>(&tif);
    EXPECT_EQ(getField(&tif, tag::DocumentName, &out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(tif.dir.documentName, nullptr);
}

TEST_F(DirectoryRecord, TextSetFromItsOwnCopyIsSafe)
{
    // The new copy must be made before the old text is released (ASan sees a use after free
    // otherwise).
    ASSERT_EQ(setField(&tif, tag::Artist, "Ada"), 1);
    char* own = nullptr;
    // getField hands out the record's own pointer, not a copy, so the next setField receives the
    // very block it is about to replace.
    ASSERT_EQ(getField(&tif, tag::Artist, &own), 1);
    ASSERT_EQ(setField(&tif, tag::Artist, static_cast<const char*>(own)), 1);
    // The text is fetched again because own points to the replaced block and must not be used any
    // more.
    char* now = nullptr;
    ASSERT_EQ(getField(&tif, tag::Artist, &now), 1);
    EXPECT_STREQ(now, "Ada");
}

// ---- ColorMap ----

std::vector<uint16_t> ramp(size_t n, uint16_t start)
{
    // Steps of 3 give distinct entries: ramp(4, 5) is 5, 8, 11, 14. At 65536 entries the values
    // wrap at 16 bits, but as 3 is odd none repeats, so a shifted or shortened copy still shows.
    std::vector<uint16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint16_t>(start + 3 * i);
    return v;
}

TEST_F(DirectoryRecord, ColorMapCopiesTwoToTheBitsEntriesPerChannel)
{
    // Gives 2, 256 and 65536 entries; 16 is the largest depth a ColorMap accepts. The record is
    // not reset between rounds, so each map also has to replace a previous one of another size.
    for (uint32_t bits : {1u, 8u, 16u}) {
        SCOPED_TRACE("bitsPerSample " + std::to_string(bits));
        // Must precede ColorMap, because setField takes the number of entries to read from the
        // depth stored at that moment.
        ASSERT_EQ(setField(&tif, tag::BitsPerSample, bits), 1);
        const size_t n = size_t{1} << bits;
        // Exactly n entries each: ASan sees a copy that reads beyond them.
        const std::vector<uint16_t> red = ramp(n, 1), green = ramp(n, 2), blue = ramp(n, 3);
        // The three ramps start at 1, 2 and 3, so channels stored or returned in the wrong order
        // fail the comparisons below.
        ASSERT_EQ(setField(&tif, tag::ColorMap, red.data(), green.data(), blue.data()), 1);
        EXPECT_EQ(tif.dir.colormapLength, n);

        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        ASSERT_EQ(getField(&tif, tag::ColorMap, &r, &g, &b), 1);
        ASSERT_TRUE(r && g && b);
        EXPECT_TRUE(r != red.data() && g != green.data() && b != blue.data())
            << "getField gives the record's copies";
        // Copies n entries from the record's pointer, so the comparison covers the whole channel
        // and a buffer allocated too small is read to its end.
        EXPECT_EQ(std::vector<uint16_t>(r, r + n), red);
        EXPECT_EQ(std::vector<uint16_t>(g, g + n), green);
        EXPECT_EQ(std::vector<uint16_t>(b, b + n), blue);
    }
}

TEST_F(DirectoryRecord, ColorMapNullChannelStaysNull)
{
    // The depth is still the default 1, so two entries per channel are what setField reads.
    const std::vector<uint16_t> red = ramp(2, 10), blue = ramp(2, 20);
    ASSERT_EQ(setField(&tif, tag::ColorMap, red.data(), static_cast<const uint16_t*>(nullptr),
                       blue.data()),
              1);
    // Only the green pointer starts non-null, since its expected result is null; red and blue
    // start null and must become non-null.
    uint16_t *r = nullptr, *g = reinterpret_cast<uint16_t*>(&tif), *b = nullptr;
    ASSERT_EQ(getField(&tif, tag::ColorMap, &r, &g, &b), 1);
    EXPECT_EQ(g, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(b, nullptr);
    // Index 1 is the last entry at this depth, so it shows that the copies around the null channel
    // are complete.
    EXPECT_EQ(r[1], red[1]);
    EXPECT_EQ(b[1], blue[1]);
}

TEST_F(DirectoryRecord, ColorMapAbove16BitsIsRefused)
{
    // A first map at 8 bits, then 17 bits per sample: refused, the first map kept.
    ASSERT_EQ(setField(&tif, tag::BitsPerSample, 8u), 1);
    const std::vector<uint16_t> map = ramp(256, 5);
    ASSERT_EQ(setField(&tif, tag::ColorMap, map.data(), map.data(), map.data()), 1);
    // BitsPerSample itself accepts 17; the limit applies only when a ColorMap is stored. Without
    // it, setField would read 131072 entries from a 256-entry array.
    ASSERT_EQ(setField(&tif, tag::BitsPerSample, 17u), 1);
    const Snapshot before = snapshot();
    EXPECT_EQ(setField(&tif, tag::ColorMap, map.data(), map.data(), map.data()), 0);
    expectUnchanged(before);
    // The depth is now 17 while the kept map still has 256 entries, so the size of a stored map
    // must be taken from colormapLength and not worked out from bitsPerSample.
    EXPECT_EQ(tif.dir.colormapLength, 256u);
}

// ---- getFieldDefaulted ----

struct DefaultCase {
    const char* name;
    uint16_t tag;
    // False means the call returns 0 and writes nothing; value is then ignored.
    bool delivered;
    uint32_t value;
};

class GetFieldDefaulted : public DirectoryRecord,
                          public ::testing::WithParamInterface<DefaultCase> {};

// Only Compression is present in the fresh record, so every other delivered value comes from a
// default.
TEST_P(GetFieldDefaulted, AfterDefaultDirectory)
{
    const DefaultCase& c = GetParam();
    uint32_t out = UNTOUCHED;
    // Only a 32-bit variable is passed, even for texts, arrays and ColorMap. That suits those tags
    // only because nothing is delivered; a case expecting a pointer would need a different output
    // variable.
    EXPECT_EQ(getFieldDefaulted(&tif, c.tag, &out), c.delivered ? 1 : 0);
    EXPECT_EQ(out, c.delivered ? c.value : UNTOUCHED);
}

// Having a value in the record is not enough: tileWidth holds NONE32, yet TileWidth delivers
// nothing. T6Options has a default while T4Options has none, so neighbouring tags cannot be
// assumed to behave alike.
INSTANTIATE_TEST_SUITE_P(
    Tags, GetFieldDefaulted,
    ::testing::Values(DefaultCase{"NewSubfileType", tag::NewSubfileType, true, 0},
                      DefaultCase{"BitsPerSample", tag::BitsPerSample, true, 1},
                      DefaultCase{"Compression", tag::Compression, true, 1},  // present
                      DefaultCase{"Threshholding", tag::Threshholding, true, 1},
                      DefaultCase{"FillOrder", tag::FillOrder, true, 1},
                      DefaultCase{"Orientation", tag::Orientation, true, 1},
                      DefaultCase{"SamplesPerPixel", tag::SamplesPerPixel, true, 1},
                      DefaultCase{"RowsPerStrip", tag::RowsPerStrip, true, 0xFFFFFFFFu},
                      DefaultCase{"MinSampleValue", tag::MinSampleValue, true, 0},
                      DefaultCase{"MaxSampleValue", tag::MaxSampleValue, true, 0},
                      DefaultCase{"PlanarConfiguration", tag::PlanarConfiguration, true, 0},
                      DefaultCase{"T6Options", tag::T6Options, true, 0},
                      DefaultCase{"ResolutionUnit", tag::ResolutionUnit, true, 2},
                      DefaultCase{"Predictor", tag::Predictor, true, 1},
                      DefaultCase{"DataType", tag::DataType, true, 0},
                      DefaultCase{"ImageDepth", tag::ImageDepth, true, 1},
                      DefaultCase{"TileDepth", tag::TileDepth, true, 1},
                      // No default: nothing delivered, out untouched.
                      DefaultCase{"T4Options", tag::T4Options, false, 0},
                      DefaultCase{"ImageWidth", tag::ImageWidth, false, 0},
                      DefaultCase{"TileWidth", tag::TileWidth, false, 0},
                      DefaultCase{"PhotometricInterpretation", tag::PhotometricInterpretation,
                                  false, 0},
                      DefaultCase{"ExtraSamples", tag::ExtraSamples, false, 0},
                      DefaultCase{"Make", tag::Make, false, 0},
                      DefaultCase{"SubfileType", tag::SubfileType, false, 0},
                      DefaultCase{"ImageLength", tag::ImageLength, false, 0},
                      DefaultCase{"DocumentName", tag::DocumentName, false, 0},
                      DefaultCase{"ImageDescription", tag::ImageDescription, false, 0},
                      DefaultCase{"Model", tag::Model, false, 0},
                      DefaultCase{"StripOffsets", tag::StripOffsets, false, 0},
                      DefaultCase{"StripByteCounts", tag::StripByteCounts, false, 0},
                      DefaultCase{"XResolution", tag::XResolution, false, 0},
                      DefaultCase{"YResolution", tag::YResolution, false, 0},
                      DefaultCase{"PageName", tag::PageName, false, 0},
                      DefaultCase{"XPosition", tag::XPosition, false, 0},
                      DefaultCase{"YPosition", tag::YPosition, false, 0},
                      DefaultCase{"PageNumber", tag::PageNumber, false, 0},
                      DefaultCase{"Software", tag::Software, false, 0},
                      DefaultCase{"DateTime", tag::DateTime, false, 0},
                      DefaultCase{"Artist", tag::Artist, false, 0},
                      DefaultCase{"HostComputer", tag::HostComputer, false, 0},
                      DefaultCase{"ColorMap", tag::ColorMap, false, 0},
                      DefaultCase{"HalftoneHints", tag::HalftoneHints, false, 0},
                      DefaultCase{"TileLength", tag::TileLength, false, 0},
                      DefaultCase{"TileOffsets", tag::TileOffsets, false, 0},
                      DefaultCase{"TileByteCounts", tag::TileByteCounts, false, 0},
                      DefaultCase{"BadFaxLines", tag::BadFaxLines, false, 0},
                      DefaultCase{"CleanFaxData", tag::CleanFaxData, false, 0},
                      DefaultCase{"ConsecutiveBadFaxLines", tag::ConsecutiveBadFaxLines, false, 0},
                      DefaultCase{"Matteing", tag::Matteing, false, 0},
                      DefaultCase{"TransferFunction", tag::TransferFunction, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What getField writes, tag by tag ----

TEST(FieldKinds, EveryTagOfTheTableHasItsKind)
{
    using K = FieldKind;
    // Each kind fixes what output a caller must supply: a Pair needs two integers, ColorMap three
    // pointers, and a Flag gets nothing written. The Unknown rows at the end are tags outside the
    // table.
    const std::pair<uint16_t, FieldKind> kinds[] = {
        {tag::NewSubfileType, K::Integer},
        {tag::SubfileType, K::Flag},
        {tag::ImageWidth, K::Integer},
        {tag::ImageLength, K::Integer},
        {tag::BitsPerSample, K::Integer},
        {tag::Compression, K::Integer},
        {tag::PhotometricInterpretation, K::Integer},
        {tag::Threshholding, K::Integer},
        {tag::FillOrder, K::Integer},
        {tag::DocumentName, K::Text},
        {tag::ImageDescription, K::Text},
        {tag::Make, K::Text},
        {tag::Model, K::Text},
        {tag::StripOffsets, K::Array},
        {tag::Orientation, K::Integer},
        {tag::SamplesPerPixel, K::Integer},
        {tag::RowsPerStrip, K::Integer},
        {tag::StripByteCounts, K::Array},
        {tag::MinSampleValue, K::Integer},
        {tag::MaxSampleValue, K::Integer},
        {tag::XResolution, K::Real},
        {tag::YResolution, K::Real},
        {tag::PlanarConfiguration, K::Integer},
        {tag::PageName, K::Text},
        {tag::XPosition, K::Real},
        {tag::YPosition, K::Real},
        {tag::T4Options, K::Integer},
        {tag::T6Options, K::Integer},
        {tag::ResolutionUnit, K::Integer},
        {tag::PageNumber, K::Pair},
        {tag::Software, K::Text},
        {tag::DateTime, K::Text},
        {tag::Artist, K::Text},
        {tag::HostComputer, K::Text},
        {tag::Predictor, K::Integer},
        {tag::ColorMap, K::ColorMap},
        {tag::HalftoneHints, K::Pair},
        {tag::TileWidth, K::Integer},
        {tag::TileLength, K::Integer},
        {tag::TileOffsets, K::Array},
        {tag::TileByteCounts, K::Array},
        {tag::BadFaxLines, K::Integer},
        {tag::CleanFaxData, K::Integer},
        {tag::ConsecutiveBadFaxLines, K::Integer},
        {tag::ExtraSamples, K::Integer},
        {tag::Matteing, K::Integer},
        {tag::DataType, K::Integer},
        {tag::ImageDepth, K::Integer},
        {tag::TileDepth, K::Integer},
        {tag::TransferFunction, K::Unknown},
        {tag::InkSet, K::Unknown},
        {uint16_t{0}, K::Unknown},
    };
    // Counts the rows here that belong to the tag table, for the completeness check at the end;
    // Unknown rows are left out of it.
    size_t tagsOfTheTable = 0;
    for (const auto& [t, kind] : kinds) {
        EXPECT_EQ(fieldKind(t), kind) << "tag " << t;
        if (kind != K::Unknown) ++tagsOfTheTable;
        // Only the low 16 bits name the tag.
        EXPECT_EQ(fieldKind(0x10000u + t), kind) << "tag " << t;
    }
    size_t rowsOfDistinctTags = 0;
    // Stops at the closing row with tag 0. A tag may fill several rows, and comparing neighbours
    // counts it once only if those rows are adjacent: 256, 256, 257, 0 counts as 2.
    for (int i = 0; tagInfoTable[i].tag != 0; ++i)
        if (i == 0 || tagInfoTable[i].tag != tagInfoTable[i - 1].tag) ++rowsOfDistinctTags;
    // Adding a tag to tagInfoTable without a row in kinds makes the two counts differ, so the new
    // tag's kind cannot be forgotten.
    EXPECT_EQ(tagsOfTheTable, rowsOfDistinctTags) << "a tag of the table is missing here";
}

TEST_F(DirectoryRecord, GetFieldDefaultedGivesTheCurrentValue)
{
    // A set value wins; a value stored without its tag (as the directory reader stores the
    // MaxSampleValue default) is what an absent tag delivers.
    ASSERT_EQ(setField(&tif, tag::BitsPerSample, 8u), 1);
    // Written straight into the record, so the value changes but the tag's bit stays clear.
    tif.dir.maxSampleValue = 255;
    uint32_t out = 0;
    EXPECT_EQ(getFieldDefaulted(&tif, tag::BitsPerSample, &out), 1);
    EXPECT_EQ(out, 8u);
    // The absent tag delivers 255 from the record rather than a fixed constant; right after
    // defaultDirectory the same call gives 0.
    EXPECT_EQ(getFieldDefaulted(&tif, tag::MaxSampleValue, &out), 1);
    EXPECT_EQ(out, 255u);
    // Plain getField still goes by the bit and refuses, which shows that getFieldDefaulted did not
    // mark the tag present.
    EXPECT_EQ(getField(&tif, tag::MaxSampleValue, &out), 0);
}

}  // namespace
