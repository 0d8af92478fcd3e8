// getInfo: tag values by number, the answers shaped for the host, and the host's own keys.
#include <cmath>
#include <optional>
#include <string>

#include "module_fixture.h"

namespace {

// The result is used as a test name suffix, which is why it is a bare pair of letters.
const char* orderName(ByteOrder order) { return order == ByteOrder::Little ? "II" : "MM"; }

// A stripped 8-bit image of width x length in one strip, with extra entries added by `more`
// before the strip entries.
template <typename More>
std::vector<uint8_t> imageWith(More more, ByteOrder order = ByteOrder::Little, uint32_t width = 4,
                               uint32_t length = 3)
{
    // The entries are added in a fixed sequence: dimensions, then whatever the callback adds, then
    // the strip. The callback can therefore rely on the dimensions being there, and must not add
    // strips itself.
    TiffBuilder b(order);
    b.longs(tag::ImageWidth, {width}).longs(tag::ImageLength, {length});
    more(b);
    // The product is formed in size_t, so large dimensions do not wrap at 32 bits. The defaults
    // give 4 * 3 = 12 bytes.
    b.strips({std::vector<uint8_t>(size_t{width} * length, 0x11)});
    return b.build();
}

std::vector<uint8_t> plainImage()
{
    // Nothing but the dimensions and the strip is set, and the cases that expect a default or an
    // unanswered tag depend on that. An entry added here would change what they test.
    return imageWith([](TiffBuilder&) {});
}

}  // namespace

// ---- Compression ----------------------------------------------------------------------------

struct CompressionCase {
    const char* name;
    // An empty optional means that the entry is not written at all, which differs from writing the
    // default value. The first two cases cover both forms for Compression.
    std::optional<uint16_t> compression;
    std::optional<uint16_t> fillOrder;
    std::optional<uint16_t> predictor;
    std::optional<uint32_t> group3Options;
    const char* text;  // null: not answered
};

class CompressionText : public ModuleTest, public ::testing::WithParamInterface<CompressionCase> {};

TEST_P(CompressionText, NamesTheCodingWithItsSuffixes)
{
    const CompressionCase& c = GetParam();
    ReaderOver r = openReader(imageWith([&](TiffBuilder& b) {
        if (c.compression) b.shorts(tag::Compression, {*c.compression});
        if (c.fillOrder) b.shorts(tag::FillOrder, {*c.fillOrder});
        if (c.group3Options) b.longs(tag::T4Options, {*c.group3Options});
        if (c.predictor) b.shorts(tag::Predictor, {*c.predictor});
    }));
    Slot slot;
    const int32_t result = r.info(tag::Compression, slot);
    if (c.text == nullptr) {
        EXPECT_EQ(result, 0);
        // A result of 0 promises that the host's slot keeps its contents, so both the result and
        // the slot are checked.
        EXPECT_TRUE(slot.untouched());
        return;
    }
    ASSERT_EQ(result, 1);
    // The answer is a pointer placed in the slot, not characters copied into it.
    const auto* text = static_cast<const char*>(slot.pointer());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
    // The text has to come from what the reader already holds. The check relies on openReader
    // handing over an empty call log, so an entry found here was made by the query.
    EXPECT_TRUE(r.stream->calls().empty()) << r.stream->callLog();
}

// This text is shared by the cases with no options, options 0 and options 4. Bit 2 of the options
// concerns fill bits and leaves the text alone, while bit 0 means two-dimensional coding, so 1 and
// 5 (4 + 1) give "UNSUPPORTED".
const char* const G3 = "CCITT G3 1D EOL LEAD-EOL";

// The suffixes have a fixed order: the bit order comes before the predictor. The predictor is
// named for LZW but not for uncompressed data, and fill order 1 adds nothing. "UNSUPPORTED" is a
// real answer with result 1, whereas a null text stands for codings that are not answered at all,
// such as 6 and 7.
INSTANTIATE_TEST_SUITE_P(
    Codings, CompressionText,
    ::testing::Values(
        CompressionCase{"Absent", {}, {}, {}, {}, "UNCOMPRESSED"},
        CompressionCase{"None", 1, {}, {}, {}, "UNCOMPRESSED"},
        CompressionCase{"NoneFillOrder1", 1, 1, {}, {}, "UNCOMPRESSED"},
        CompressionCase{"NoneFillOrder2", 1, 2, {}, {}, "UNCOMPRESSED LSB-TO-MSB"},
        CompressionCase{"NoneWithPredictor2", 1, {}, 2, {}, "UNCOMPRESSED"},
        CompressionCase{"Huffman", 2, {}, {}, {}, "CCITT G3 1D BYTE-ALIGN"},
        CompressionCase{"Group3NoOptions", 3, {}, {}, {}, G3},
        CompressionCase{"Group3Options0", 3, {}, {}, 0u, G3},
        CompressionCase{"Group3Options4", 3, {}, {}, 4u, G3},
        CompressionCase{"Group3Options1", 3, {}, {}, 1u, "UNSUPPORTED"},
        CompressionCase{"Group3Options5", 3, {}, {}, 5u, "UNSUPPORTED"},
        CompressionCase{"Group3FillOrder2",
                        3,
                        2,
                        {},
                        {},
                        "CCITT G3 1D EOL LEAD-EOL LSB-TO-MSB"},  // the longest text, 35
        CompressionCase{"Group4", 4, {}, {}, {}, "CCITT G4 2D"},
        CompressionCase{"Lzw", 5, {}, {}, {}, "TIFF LZW"},
        CompressionCase{"LzwPredictor1FillOrder1", 5, 1, 1, {}, "TIFF LZW"},
        CompressionCase{"LzwPredictor2", 5, {}, 2, {}, "TIFF LZW PREDICTOR"},
        CompressionCase{"LzwPredictor2FillOrder2", 5, 2, 2, {}, "TIFF LZW LSB-TO-MSB PREDICTOR"},
        CompressionCase{"LzwFillOrder2", 5, 2, {}, {}, "TIFF LZW LSB-TO-MSB"},
        CompressionCase{"NeXT", 32771, {}, {}, {}, "UNSUPPORTED"},
        CompressionCase{"PackBits", 32773, {}, {}, {}, "MACPAINT PACKBITS"},
        CompressionCase{"PackBitsFillOrder2", 32773, 2, {}, {}, "MACPAINT PACKBITS LSB-TO-MSB"},
        CompressionCase{"OldJpeg", 6, {}, {}, {}, nullptr},
        CompressionCase{"Jpeg", 7, {}, {}, {}, nullptr},
        CompressionCase{"Zero", 0, {}, {}, {}, nullptr},
        CompressionCase{"Deflate", 32946, 2, {}, {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

using CompressionTextState = ModuleTest;

TEST_F(CompressionTextState, UnansweredQueryLeavesTheEarlierTextAlone)
{
    TiffBuilder b;
    addImage(b, 4, 3, 2).shorts(tag::Compression, {5}).shorts(tag::Predictor, {2});
    // The second page carries Compression 7, one of the values that gets no text, so stepping to
    // it sets up the unanswered query.
    addImage(b.directory(), 4, 3, 2).shorts(tag::Compression, {7});
    ReaderOver r = openReader(b.build());
    Slot first;
    ASSERT_EQ(r.info(tag::Compression, first), 1);
    const auto* text = static_cast<const char*>(first.pointer());
    // The return value is the page now current, counted from 1, so one step from the first page
    // gives 2.
    ASSERT_EQ(r->stepPages(1), 2);
    Slot second;
    EXPECT_EQ(r.info(tag::Compression, second), 0);
    EXPECT_TRUE(second.untouched());
    // The pointer was handed out before the page changed. It still has to show the old text, so a
    // query that will not be answered must not clear or partly rewrite what it points to.
    EXPECT_STREQ(text, "TIFF LZW PREDICTOR");
}

// ---- ColorMap -------------------------------------------------------------------------------

namespace {

// The three channels of a colormap, 2^bits entries each.
struct ColorMap {
    std::vector<uint16_t> red, green, blue;

    // Joins the channels in the order TIFF stores them, all red, then all green, then all blue.
    // With 256 entries each, green starts at 256 and blue at 512.
    std::vector<uint16_t> stored() const
    {
        std::vector<uint16_t> all(red);
        all.insert(all.end(), green.begin(), green.end());
        all.insert(all.end(), blue.begin(), blue.end());
        return all;
    }
};

// All values stay below 256 whatever n is, because the index is reduced first. The three channels
// run differently so that mixed-up channels show: entry 200 is red 200, green 55 and blue 1400 %
// 256 = 120.
ColorMap eightBitEntries(size_t n)
{
    ColorMap map;
    for (size_t i = 0; i < n; ++i) {
        map.red.push_back(static_cast<uint16_t>(i % 256));
        map.green.push_back(static_cast<uint16_t>(255 - i % 256));
        map.blue.push_back(static_cast<uint16_t>((i * 7) % 256));
    }
    return map;
}

// The number of entries is not checked against bits, which lets a test store a map that does not
// fit. The flag decides on which side of BitsPerSample the map is placed.
std::vector<uint8_t> paletteImage(uint16_t bits, const std::vector<uint16_t>& entries,
                                  ByteOrder order, bool colorMapFirst = false)
{
    TiffBuilder b(order);
    b.longs(tag::ImageWidth, {2}).longs(tag::ImageLength, {2});
    if (colorMapFirst) b.shorts(tag::ColorMap, entries);
    b.shorts(tag::BitsPerSample, {bits}).shorts(tag::PhotometricInterpretation, {3});
    if (!colorMapFirst) b.shorts(tag::ColorMap, entries);
    // Eight bytes are enough for the 2 x 2 pixels at each depth used here: 9 bits need 3 bytes a
    // row, 6 in all.
    b.strips({std::vector<uint8_t>(8, 0)});
    return b.build();
}

}  // namespace

class ColorMapCopy : public ModuleTest, public ::testing::WithParamInterface<ByteOrder> {
protected:
    // The map as answered: 3 x 2^bits entries at the pointer written.
    std::vector<uint16_t> answer(ReaderOver& r, size_t entries)
    {
        Slot slot;
        // Fatal assertions work only in functions returning void, so this one is not fatal. A null
        // pointer is handled below by returning an empty vector, which then fails the caller's
        // comparison.
        EXPECT_EQ(r.info(tag::ColorMap, slot), 1);
        const auto* copy = static_cast<const uint16_t*>(slot.pointer());
        if (copy == nullptr) return {};
        // The values are copied out, so a later query that reuses the same memory cannot change a
        // result already taken.
        return std::vector<uint16_t>(copy, copy + entries);
    }
    void expectUnanswered(const std::vector<uint8_t>& file)
    {
        ReaderOver r = openReader(file);
        Slot slot;
        EXPECT_EQ(r.info(tag::ColorMap, slot), 0);
        EXPECT_TRUE(slot.untouched());
    }
};

TEST_P(ColorMapCopy, EightBitEntriesAreWidenedTo16Bits)
{
    const ColorMap map = eightBitEntries(256);
    // None of the 768 entries reaches 256, which is the condition for treating the map as 8-bit
    // data and scaling it.
    ReaderOver r = openReader(paletteImage(8, map.stored(), GetParam()));
    std::vector<uint16_t> expected = map.stored();
    for (uint16_t& v : expected) v = static_cast<uint16_t>(v * 256);  // 255 becomes 65280
    EXPECT_EQ(answer(r, 768), expected);
    // Each query copies afresh from the directory's own arrays.
    EXPECT_EQ(answer(r, 768), expected);
}

TEST_P(ColorMapCopy, OneEntryOf256KeepsAllEntriesAsStored)
{
    ColorMap map = eightBitEntries(256);
    // 256 is the smallest value that does not fit in 8 bits. One such entry in the last channel
    // decides for the whole map, so red and green must stay unscaled too.
    map.blue[200] = 256;
    ReaderOver r = openReader(paletteImage(8, map.stored(), GetParam()));
    EXPECT_EQ(answer(r, 768), map.stored());
}

TEST_P(ColorMapCopy, SixteenBitEntriesAreKept)
{
    ColorMap map = eightBitEntries(256);
    // Multiplying by 257 spreads 0 to 255 over the full 16-bit range, with 255 becoming 65535.
    // Green and blue keep their small values and must still come back as stored, so the decision
    // is not made channel by channel.
    for (uint16_t& v : map.red) v = static_cast<uint16_t>(v * 257);
    ReaderOver r = openReader(paletteImage(8, map.stored(), GetParam()));
    EXPECT_EQ(answer(r, 768), map.stored());
}

TEST_P(ColorMapCopy, FourBitMapLiesBackToBack)
{
    // Red entries 0..15, green 16..31, blue 32..47: the copy holds entry j at position j.
    std::vector<uint16_t> entries(48);
    for (size_t j = 0; j < entries.size(); ++j) entries[j] = static_cast<uint16_t>(j);
    ReaderOver r = openReader(paletteImage(4, entries, GetParam()));
    const std::vector<uint16_t> copy = answer(r, 48);
    // An unanswered query yields an empty vector, and the loop below would then pass without
    // checking anything.
    ASSERT_EQ(copy.size(), 48u);
    // The largest entry is 47, so this map is scaled as well. The first green value, 16 at
    // position 16, comes back as 4096.
    for (size_t j = 0; j < copy.size(); ++j) EXPECT_EQ(copy[j], j * 256) << "entry " << j;
}

TEST_P(ColorMapCopy, MoreThanEightBitsIsNotAnswered)
{
    // 9 bits: 512 entries per channel, more than the reader's copy holds.
    ColorMap map = eightBitEntries(512);
    expectUnanswered(paletteImage(9, map.stored(), GetParam()));
}

TEST_P(ColorMapCopy, MapMeasuredBeforeBitsPerSampleIsNotAnswered)
{
    // Stored ahead of BitsPerSample, the map is read against the default 1 bit (2 entries per
    // channel), which does not match the 8 bits that stand afterwards.
    expectUnanswered(paletteImage(8, {1, 2, 3, 4, 5, 6}, GetParam(), true));
}

TEST_P(ColorMapCopy, AbsentMapOrBitsPerSampleIsNotAnswered)
{
    // Each half leaves out one of the two entries that the answer needs. In the second, the six
    // values would fit the default of 1 bit (3 x 2), but a default is not enough: the depth must
    // be present in the file.
    expectUnanswered(
        imageWith([](TiffBuilder& b) { b.shorts(tag::BitsPerSample, {8}); }, GetParam()));
    // A 1-bit map (2 entries per channel) with no BitsPerSample entry.
    expectUnanswered(imageWith(
        [](TiffBuilder& b) {
            b.shorts(tag::ColorMap, {1, 2, 3, 4, 5, 6});
        },
        GetParam()));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ColorMapCopy,
                         ::testing::Values(ByteOrder::Little, ByteOrder::Big),
                         [](const auto& info) { return std::string(orderName(info.param)); });

// ---- Orientation ----------------------------------------------------------------------------

struct OrientationCase {
    uint16_t orientation;
    // The order of the steps matters. Code 6 on rows AB, CD mirrors top-bottom to CD, AB and then
    // transposes to CA, DB, a clockwise quarter turn. Code 5 mirrors left-right to BA, DC and
    // transposes to BD, AC, a turn the other way. Transposing first would exchange the two
    // results.
    uint32_t code;  // bit 0 mirrors left-right, bit 1 top-bottom, bit 2 then transposes
};

class OrientationCode : public ModuleTest, public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(OrientationCode, IsTheTransformOfTheStoredImage)
{
    const OrientationCase& c = GetParam();
    ReaderOver r =
        openReader(imageWith([&](TiffBuilder& b) { b.shorts(tag::Orientation, {c.orientation}); }));
    Slot slot;
    ASSERT_EQ(r.info(tag::Orientation, slot), 1);
    // The slot is wider than an integer answer. The bytes after the first four have to keep what
    // the host had there.
    EXPECT_TRUE(slot.onlyFirstFourWritten());
    EXPECT_EQ(slot.integer(), c.code);
}

// TIFF 6.0 section 8: 1 top-left, 2 top-right (mirror), 3 bottom-right (both mirrors),
// 4 bottom-left (top-bottom mirror); 5 to 8 have rows and columns exchanged.
INSTANTIATE_TEST_SUITE_P(Values, OrientationCode,
                         ::testing::Values(OrientationCase{1, 0}, OrientationCase{2, 1},
                                           OrientationCase{3, 3}, OrientationCase{4, 2},
                                           OrientationCase{5, 4}, OrientationCase{6, 6},
                                           OrientationCase{7, 7}, OrientationCase{8, 5}),
                         [](const auto& info) {
                             // The cases have no name of their own, so the orientation number
                             // makes the test name unique.
                             return "Orientation" + std::to_string(info.param.orientation);
                         });

using Orientation = ModuleTest;

TEST_F(Orientation, AbsentTagIsNotAnswered)
{
    ReaderOver r = openReader(plainImage());
    Slot slot;
    // TIFF's default of 1 is not supplied for this tag, unlike ResolutionUnit, which is answered
    // with its default when absent. The host can therefore tell "not stated" from "top-left".
    EXPECT_EQ(r.info(tag::Orientation, slot), 0);
    EXPECT_TRUE(slot.untouched());
}

// ---- strip and tile geometry ----------------------------------------------------------------

namespace {

// A tiled image: width x length in tiles of tileWidth x tileLength, one byte block per tile
// (its size tileBytes[k]); extra entries from `more`.
template <typename More>
std::vector<uint8_t> tiledImage(uint32_t width, uint32_t length, uint32_t tileWidth,
                                uint32_t tileLength, const std::vector<size_t>& tileBytes,
                                More more)
{
    TiffBuilder b;
    b.longs(tag::ImageWidth, {width}).longs(tag::ImageLength, {length});
    // LZW is declared so that the tile sizes can be arbitrary; uncompressed 8-bit tiles of 16 x 16
    // would each need 256 bytes. The contents are not valid LZW data, so these files are fit for
    // queries but not for decoding.
    b.shorts(tag::BitsPerSample, {8}).shorts(tag::Compression, {5});
    more(b);
    b.longs(tag::TileWidth, {tileWidth}).longs(tag::TileLength, {tileLength});
    std::vector<std::vector<uint8_t>> tiles;
    // The caller supplies one size for each tile of the grid. An image of 32 x 100 in 16 x 16
    // tiles has 2 across and 7 down, since 100 / 16 is rounded up, which makes 14.
    for (size_t k = 0; k < tileBytes.size(); ++k)
        tiles.emplace_back(tileBytes[k], static_cast<uint8_t>(k + 1));
    b.tiles(tiles);
    return b.build();
}

std::vector<uint8_t> stripped(uint32_t length, std::optional<uint32_t> rowsPerStrip, size_t strips)
{
    TiffBuilder b;
    b.longs(tag::ImageWidth, {4}).longs(tag::ImageLength, {length});
    b.shorts(tag::BitsPerSample, {8});
    // Without a value the entry is left out, so the reader cannot be given TIFF's default by way
    // of the file.
    if (rowsPerStrip) b.longs(tag::RowsPerStrip, {*rowsPerStrip});
    std::vector<std::vector<uint8_t>> blocks;
    // The strips are 8, 9, 10 and so on bytes long, whatever the rows per strip. That does not
    // matter for queries about block length, but the pixel data does not match the dimensions.
    for (size_t k = 0; k < strips; ++k) blocks.emplace_back(4 * 2 + k, static_cast<uint8_t>(k));
    b.strips(blocks);
    return b.build();
}

}  // namespace

struct BlockLengthCase {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t key;
    std::optional<uint32_t> rows;  // none: not answered
};

class BlockLength : public ModuleTest, public ::testing::WithParamInterface<BlockLengthCase> {};

TEST_P(BlockLength, IsAtMostTheImageLength)
{
    const BlockLengthCase& c = GetParam();
    ReaderOver r = openReader(c.file);
    Slot slot;
    // An empty value stands for an unanswered key and is kept apart from an answer of 0.
    if (!c.rows) {
        EXPECT_EQ(r.info(c.key, slot), 0);
        EXPECT_TRUE(slot.untouched());
        return;
    }
    ASSERT_EQ(r.info(c.key, slot), 1);
    EXPECT_TRUE(slot.onlyFirstFourWritten());
    // The answer is the smaller of the stored length and the image length: 200 rows per strip in
    // an image of 100 rows gives 100, and 16 stays 16.
    EXPECT_EQ(slot.integer(), *c.rows);
}

// 0xFFFFFFFF is TIFF's way of putting all rows in one strip, and it is cut to 100 like any other
// excess. TileLength asked of a stripped image is answered from RowsPerStrip, and is refused when
// that entry is absent. The reverse does not hold: tiles never stand in for RowsPerStrip.
INSTANTIATE_TEST_SUITE_P(
    Images, BlockLength,
    ::testing::Values(
        BlockLengthCase{"AllRowsInOneStrip", stripped(100, 0xFFFFFFFF, 1), tag::RowsPerStrip, 100},
        BlockLengthCase{"MoreRowsThanTheImage", stripped(100, 200, 1), tag::RowsPerStrip, 100},
        BlockLengthCase{"SixteenOfHundred", stripped(100, 16, 7), tag::RowsPerStrip, 16},
        BlockLengthCase{"TileLengthOfStrips", stripped(100, 16, 7), tag::TileLength, 16},
        BlockLengthCase{"TileLengthOfOneStrip", stripped(100, 0xFFFFFFFF, 1), tag::TileLength, 100},
        BlockLengthCase{"NoRowsPerStrip", stripped(100, {}, 1), tag::RowsPerStrip, {}},
        BlockLengthCase{"TileLengthWithoutRowsPerStrip", stripped(100, {}, 1), tag::TileLength, {}},
        BlockLengthCase{
            "TileLength",
            tiledImage(32, 100, 16, 16, std::vector<size_t>(14, 5), [](TiffBuilder&) {}),
            tag::TileLength, 16},
        BlockLengthCase{"TileLongerThanImage",
                        tiledImage(32, 20, 16, 32, {5, 6}, [](TiffBuilder&) {}), tag::TileLength,
                        20},
        // A tiled image answers the tag asked for: RowsPerStrip only when it is present.
        BlockLengthCase{"RowsPerStripOfTiles",
                        tiledImage(32, 100, 16, 16, std::vector<size_t>(14, 5),
                                   [](TiffBuilder& b) { b.longs(tag::RowsPerStrip, {8}); }),
                        tag::RowsPerStrip, 8},
        BlockLengthCase{
            "RowsPerStripOfTilesAbsent",
            tiledImage(32, 100, 16, 16, std::vector<size_t>(14, 5), [](TiffBuilder&) {}),
            tag::RowsPerStrip,
            {}}),
    [](const auto& info) { return std::string(info.param.name); });

using BlockArrays = ModuleTest;

TEST_F(BlockArrays, StripByteCountsAndOffsetsOfStrips)
{
    TiffBuilder b;
    b.longs(tag::ImageWidth, {4}).longs(tag::ImageLength, {6});
    b.shorts(tag::BitsPerSample, {8}).shorts(tag::Compression, {32773});
    // Six rows at two per strip make three strips. PackBits is declared so that their sizes may
    // differ from the 8 bytes that two uncompressed rows would take.
    b.longs(tag::RowsPerStrip, {2});
    b.strips({std::vector<uint8_t>(5, 1), std::vector<uint8_t>(9, 2), std::vector<uint8_t>(3, 3)});
    const std::vector<uint8_t> file = b.build();
    ReaderOver r = openReader(file);

    Slot counts;
    ASSERT_EQ(r.info(tag::StripByteCounts, counts), 1);
    const auto* c = static_cast<const uint32_t*>(counts.pointer());
    ASSERT_NE(c, nullptr);
    // The array comes without a count. The host has to know the number of strips, here 3, before
    // it reads through the pointer.
    EXPECT_EQ(std::vector<uint32_t>(c, c + 3), (std::vector<uint32_t>{5, 9, 3}));

    Slot offsets;
    ASSERT_EQ(r.info(tag::StripOffsets, offsets), 1);
    const auto* o = static_cast<const uint32_t*>(offsets.pointer());
    ASSERT_NE(o, nullptr);
    // The expected offsets come from the builder, which knows where it laid each strip of the
    // first directory, so the test does not depend on the file layout.
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(o[k], b.blockOffset(0, k)) << "strip " << k;

    Slot strips;
    ASSERT_EQ(r.info(QV_KEY_STORED_IN_STRIPS, strips), 1);
    EXPECT_TRUE(strips.onlyFirstFourWritten());
    EXPECT_EQ(strips.integer(), 1u);
}

// For a tiled image the strip tag is answered with the tile sizes, so a host that knows strips
// alone still gets the sizes of the blocks. The four sizes differ, which would expose a wrong
// order.
TEST_F(BlockArrays, StripByteCountsOfTilesAreTheTileByteCounts)
{
    // 32 x 20 in 16 x 16 tiles: 2 across, 2 down.
    ReaderOver r = openReader(tiledImage(32, 20, 16, 16, {7, 11, 13, 17}, [](TiffBuilder&) {}));
    Slot counts;
    ASSERT_EQ(r.info(tag::StripByteCounts, counts), 1);
    const auto* c = static_cast<const uint32_t*>(counts.pointer());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(c, c + 4), (std::vector<uint32_t>{7, 11, 13, 17}));

    Slot tiles;
    ASSERT_EQ(r.info(QV_KEY_STORED_IN_STRIPS, tiles), 1);
    EXPECT_TRUE(tiles.onlyFirstFourWritten());
    // Here 0 is a proper answer: the result is 1 and the four bytes are written. It must not be
    // confused with an unanswered key.
    EXPECT_EQ(tiles.integer(), 0u);
}

// ---- ResolutionUnit, the fixed host keys, the page count, the compression test -------------

struct IntegerCase {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t key;
    std::optional<uint32_t> value;  // none: result 0, slot untouched
};

class IntegerAnswer : public ModuleTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(IntegerAnswer, FillsTheFirstFourBytesOfTheSlot)
{
    const IntegerCase& c = GetParam();
    ReaderOver r = openReader(c.file);
    Slot slot;
    if (!c.value) {
        EXPECT_EQ(r.info(c.key, slot), 0);
        EXPECT_TRUE(slot.untouched());
        return;
    }
    ASSERT_EQ(r.info(c.key, slot), 1);
    EXPECT_TRUE(slot.onlyFirstFourWritten());
    EXPECT_EQ(slot.integer(), *c.value);
}

// Gives the plain image one extra entry, which may hold several values, as the two-part PageNumber
// and HalftoneHints need.
std::vector<uint8_t> withShort(uint16_t t, std::vector<uint16_t> values)
{
    return imageWith([&](TiffBuilder& b) { b.shorts(t, values); });
}

// Defaults are answered for some absent tags (ResolutionUnit 2, BitsPerSample 1) but not for
// others such as PhotometricInterpretation. The key 0x10000 + ImageWidth guards against cutting
// keys to 16 bits, which would turn it into ImageWidth and answer 4. 0x3FFF is still in the tag
// range but unknown, so it takes a different path to the same refusal as 0x4000.
INSTANTIATE_TEST_SUITE_P(
    Keys, IntegerAnswer,
    ::testing::Values(
        IntegerCase{"ResolutionUnitDefault", plainImage(), tag::ResolutionUnit, 2},
        IntegerCase{"ResolutionUnitNone", withShort(tag::ResolutionUnit, {1}), tag::ResolutionUnit,
                    1},
        IntegerCase{"ResolutionUnitCentimetre", withShort(tag::ResolutionUnit, {3}),
                    tag::ResolutionUnit, 3},
        IntegerCase{"Key4102", plainImage(), QV_KEY_4102, 16},
        IntegerCase{"Key410A", plainImage(), QV_KEY_410A, 1},
        IntegerCase{"Key411C", plainImage(), QV_KEY_411C, 2},
        // Two-part values through the one slot: the first part alone.
        IntegerCase{"PageNumber", withShort(tag::PageNumber, {3, 7}), tag::PageNumber, 3},
        IntegerCase{"PageNumberAbsent", plainImage(), tag::PageNumber, {}},
        IntegerCase{"HalftoneHints", withShort(tag::HalftoneHints, {5, 250}), tag::HalftoneHints,
                    5},
        // Other tags as the directory gives them, defaults included.
        IntegerCase{"ImageLength", plainImage(), tag::ImageLength, 3},
        IntegerCase{"SamplesPerPixel", withShort(tag::SamplesPerPixel, {3}), tag::SamplesPerPixel,
                    3},
        IntegerCase{"BitsPerSampleDefault", plainImage(), tag::BitsPerSample, 1},
        IntegerCase{"SamplesPerPixelDefault", plainImage(), tag::SamplesPerPixel, 1},
        IntegerCase{"PlanarConfigurationDefault", plainImage(), tag::PlanarConfiguration, 1},
        IntegerCase{"PhotometricAbsent", plainImage(), tag::PhotometricInterpretation, {}},
        IntegerCase{"Photometric", withShort(tag::PhotometricInterpretation, {2}),
                    tag::PhotometricInterpretation, 2},
        // The host's compression test is answered by the result alone.
        IntegerCase{"IsCompressedUncompressed", plainImage(), QV_KEY_IS_COMPRESSED, {}},
        IntegerCase{"IsCompressedNone", withShort(tag::Compression, {1}), QV_KEY_IS_COMPRESSED, {}},
        // Keys from 0x4000 up are not TIFF tags, also those the directory holds (ImageDepth).
        IntegerCase{"ImageDepth", withShort(tag::ImageDepth, {1}), tag::ImageDepth, {}},
        IntegerCase{"Matteing", withShort(tag::Matteing, {0}), tag::Matteing, {}},
        IntegerCase{"Key4000", plainImage(), 0x4000, {}},
        IntegerCase{"Key41FB", plainImage(), 0x41FB, {}},
        IntegerCase{"KeyWithImageWidthInLow16Bits", plainImage(), 0x10000 + tag::ImageWidth, {}},
        IntegerCase{"KeyAllOnes", plainImage(), 0xFFFFFFFF, {}},
        IntegerCase{"UnknownTag", plainImage(), 0x3FFF, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs over the same table as the value test, so refused keys are covered too: they must not cause
// the file to be read either.
TEST_P(IntegerAnswer, AnswersMakeNoStreamCall)
{
    ReaderOver r = openReader(GetParam().file);
    Slot slot;
    (void)r.info(GetParam().key, slot);
    EXPECT_TRUE(r.stream->calls().empty()) << r.stream->callLog();
}

using HostKeys = ModuleTest;

TEST_F(HostKeys, CompressedImageAnswersOneAndWritesNothing)
{
    // 0 is no coding TIFF 6.0 names, yet not 1: the data is not stored uncompressed.
    for (uint16_t compression : {0, 2, 5, 7, 32773}) {
        ReaderOver r = openReader(withShort(tag::Compression, {compression}));
        Slot slot;
        EXPECT_EQ(r.info(QV_KEY_IS_COMPRESSED, slot), 1) << compression;
        // The result carries the whole answer, so a caller must not look in the slot even though 1
        // was returned.
        EXPECT_TRUE(slot.untouched());
    }
}

TEST_F(HostKeys, PageCountIsWalkedOnceThenCached)
{
    TiffBuilder b;
    // The first image goes into the builder's initial directory and the next two each open a new
    // one, which gives a chain of three pages.
    for (int k = 0; k < 3; ++k) addImage(k == 0 ? b : b.directory(), 4, 3, 2);
    ReaderOver r = openReader(b.build());
    Slot first;
    ASSERT_EQ(r.info(QV_KEY_PAGE_COUNT, first), 1);
    EXPECT_TRUE(first.onlyFirstFourWritten());
    EXPECT_EQ(first.integer(), 3u);
    // Counting means following the chain of directories in the file, so this first query does use
    // the stream, within a single hold.
    EXPECT_TRUE(bracketed(*r.stream));
    EXPECT_EQ(r.stream->count(StreamCall::Hold), 1u) << r.stream->callLog();

    // Moving from page 1 to page 3 before asking again shows that the cached count does not depend
    // on the current page.
    ASSERT_EQ(r->stepPages(2), 3);
    // The log is cleared after the step, so that its own stream calls are not mistaken for calls
    // of the second query.
    r.stream->clearCalls();
    Slot second;
    ASSERT_EQ(r.info(QV_KEY_PAGE_COUNT, second), 1);
    EXPECT_EQ(second.integer(), 3u);
    EXPECT_TRUE(r.stream->calls().empty()) << r.stream->callLog();
    EXPECT_EQ(r->stepPages(0), 3);  // the cached answer moves nothing
}

// ---- the other value kinds through the slot -------------------------------------------------

class SlotKinds : public ModuleTest, public ::testing::WithParamInterface<ByteOrder> {};

TEST_P(SlotKinds, RationalsAre32BitFloatsInTheFirstFourBytes)
{
    ReaderOver r = openReader(imageWith(
        [](TiffBuilder& b) {
            b.rationals(tag::XResolution, {{300, 1}});
            b.rationals(tag::YResolution, {{145, 2}});
            b.rationals(tag::XPosition, {{1, 4}});
            b.rationals(tag::YPosition, {{3, 1}});
        },
        GetParam()));
    struct {
        uint32_t key;
        float value;
    } const expected[] = {{tag::XResolution, 300.0f},
                          {tag::YResolution, 72.5f},
                          {tag::XPosition, 0.25f},
                          {tag::YPosition, 3.0f}};
    for (const auto& e : expected) {
        Slot slot;
        ASSERT_EQ(r.info(e.key, slot), 1) << e.key;
        EXPECT_TRUE(slot.onlyFirstFourWritten()) << e.key;
        // Exact comparison is sound because these quotients have exact float values: 300, 145 / 2
        // = 72.5, 1 / 4 = 0.25 and 3.
        EXPECT_EQ(slot.real(), e.value) << e.key;
    }
    ReaderOver none = openReader(imageWith([](TiffBuilder&) {}, GetParam()));
    // None of these four tags has a default that is answered, so a missing resolution is reported
    // as missing and not as 0.0.
    for (uint32_t key : {tag::XResolution, tag::YResolution, tag::XPosition, tag::YPosition}) {
        Slot absent;
        EXPECT_EQ(none.info(key, absent), 0) << key;
        EXPECT_TRUE(absent.untouched()) << key;
    }
}

TEST_P(SlotKinds, TextsArePointersFillingTheSlot)
{
    ReaderOver r = openReader(imageWith(
        [](TiffBuilder& b) {
            b.text(tag::Make, "Acme Scanners");
            // The two texts differ in how TIFF stores them. "x" with its terminator takes 2 bytes
            // and fits in the entry's four-byte value field, while "Acme Scanners" needs 14 and is
            // stored elsewhere in the file. Both must come back as usable pointers in both byte
            // orders.
            b.text(tag::Software, "x");
        },
        GetParam()));
    Slot make;
    ASSERT_EQ(r.info(tag::Make, make), 1);
    ASSERT_NE(make.pointer(), nullptr);
    EXPECT_STREQ(static_cast<const char*>(make.pointer()), "Acme Scanners");
    Slot software;
    ASSERT_EQ(r.info(tag::Software, software), 1);
    ASSERT_NE(software.pointer(), nullptr);
    EXPECT_STREQ(static_cast<const char*>(software.pointer()), "x");
    Slot artist;
    EXPECT_EQ(r.info(tag::Artist, artist), 0);
    EXPECT_TRUE(artist.untouched());
}

TEST_P(SlotKinds, PageNumberGivesItsFirstPartOnly)
{
    ReaderOver r = openReader(imageWith(
        [](TiffBuilder& b) {
            // All four bytes differ, so errors can be told apart: swapped bytes would give 0x0201,
            // the second part 0x0304, and both parts together a value above 16 bits.
            b.shorts(tag::PageNumber, {0x0102, 0x0304});
        },
        GetParam()));
    Slot slot;
    ASSERT_EQ(r.info(tag::PageNumber, slot), 1);
    EXPECT_TRUE(slot.onlyFirstFourWritten());
    EXPECT_EQ(slot.integer(), 0x0102u);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SlotKinds,
                         ::testing::Values(ByteOrder::Little, ByteOrder::Big),
                         [](const auto& info) { return std::string(orderName(info.param)); });

// ---- ImageWidth and the reader's full width -------------------------------------------------

using ImageWidthQuery = ModuleTest;

TEST_F(ImageWidthQuery, InReducedModeAnswersTheReducedWidthAndKeepsTheFullOne)
{
    TiffBuilder b;
    addImage(b, 600, 2, 2);
    addImage(b.directory(), 150, 1, 1);
    ReaderOver r = openReader(b.build());
    Slot full;
    ASSERT_EQ(r.info(tag::ImageWidth, full), 1);
    EXPECT_TRUE(full.onlyFirstFourWritten());
    EXPECT_EQ(full.integer(), 600u);

    const uint32_t zero = 0;
    // The request passes a width of 0 by pointer. The result 1 reports that a subfile was
    // selected, and the next query shows that it is the page 150 wide.
    ASSERT_EQ(r->selectSubfile(tag::ImageWidth, &zero), 1);
    Slot reduced;
    ASSERT_EQ(r.info(tag::ImageWidth, reduced), 1);
    EXPECT_EQ(reduced.integer(), 150u);
    // Had the query stored 150 as the full width, 300 would leave reduced mode.
    const uint32_t between = 300;
    // 300 lies between the reduced width of 150 and the full width of 600, so the outcome depends
    // on which of them the reader keeps as the full one. The result 0 means that no other page was
    // selected.
    EXPECT_EQ(r->selectSubfile(tag::ImageWidth, &between), 0);
    Slot still;
    ASSERT_EQ(r.info(tag::ImageWidth, still), 1);
    // The width is asked for once more because a result of 0 alone would not show that the reduced
    // page is still the current one.
    EXPECT_EQ(still.integer(), 150u);
}
