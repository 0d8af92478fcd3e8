// Byte order set-up, the in-place swaps, values held in a 4-byte entry field, and isTiled.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "support/memory_stream.h"
#include "support/tiff_builder.h"
#include "tiff/byte_order.h"
#include "tiff/open_close.h"
#include "tiff/tags.h"

namespace {

struct OrderCase {
    const char* name;
    uint16_t magic;
    bool swab;
    std::array<int32_t, 6> shifts;
};

class InitByteOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(InitByteOrder, SetsFlagsAndPerTypeTables)
{
    const OrderCase& c = GetParam();
    TiffFile tif{};
    tif.flags = IS_TILED;  // a flag set before must survive
    initByteOrder(&tif, c.magic);

    EXPECT_EQ(tif.hostFillOrder, 1);
    EXPECT_EQ((tif.flags & SWAB) != 0, c.swab);
    EXPECT_EQ(tif.flags & ~(SWAB | IS_TILED), 0) << "no other flag may be set";
    EXPECT_NE(tif.flags & IS_TILED, 0);
    // The mask of a type is the width of one value of it; ASCII and "no type" take none.
    const std::array<uint32_t, 6> masks = {0, 0xFF, 0, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(tif.typeShift[t], c.shifts[t]) << "type " << t;
        EXPECT_EQ(tif.typeMask[t], masks[t]) << "type " << t;
    }
}

// In a big-endian field a BYTE stands in the top 8 bits and a SHORT in the top 16.
INSTANTIATE_TEST_SUITE_P(
    Magic, InitByteOrder,
    ::testing::Values(OrderCase{"II", MAGIC_LITTLE_ENDIAN, false, {0, 0, 0, 0, 0, 0}},
                      OrderCase{"MM", MAGIC_BIG_ENDIAN, true, {0, 24, 0, 16, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<uint8_t> bytesOf(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

TEST(Swap, ShortAndLongReverseTheirBytes)
{
    uint16_t s;
    const uint8_t s0[2] = {0x01, 0x02};
    std::memcpy(&s, s0, 2);
    swapShort(&s);
    EXPECT_EQ(bytesOf(&s, 2), (std::vector<uint8_t>{0x02, 0x01}));

    uint32_t l;
    const uint8_t l0[4] = {0x01, 0x02, 0x03, 0x04};
    std::memcpy(&l, l0, 4);
    swapLong(&l);
    EXPECT_EQ(bytesOf(&l, 4), (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01}));
    swapLong(&l);
    EXPECT_EQ(bytesOf(&l, 4), bytesOf(l0, 4)) << "swapping twice restores the value";
}

TEST(Swap, ArraysSwapExactlyCountValues)
{
    // Three values; a count of 2 must leave the third alone.
    uint16_t shorts[3] = {0x0102, 0x0304, 0x0506};
    swapShorts(shorts, 2);
    EXPECT_EQ(shorts[0], 0x0201);
    EXPECT_EQ(shorts[1], 0x0403);
    EXPECT_EQ(shorts[2], 0x0506);

    uint32_t longs[3] = {0x01020304, 0x05060708, 0x090A0B0C};
    swapLongs(longs, 2);
    EXPECT_EQ(longs[0], 0x04030201u);
    EXPECT_EQ(longs[1], 0x08070605u);
    EXPECT_EQ(longs[2], 0x090A0B0Cu);
}

TEST(Swap, CountZeroOrNegativeChangesNothing)
{
    for (int32_t count : {0, -1, INT32_MIN}) {
        uint16_t shorts[2] = {0x0102, 0x0304};
        uint32_t longs[2] = {0x01020304, 0x05060708};
        swapShorts(shorts, count);
        swapLongs(longs, count);
        EXPECT_EQ(shorts[0], 0x0102) << count;
        EXPECT_EQ(shorts[1], 0x0304) << count;
        EXPECT_EQ(longs[0], 0x01020304u) << count;
        EXPECT_EQ(longs[1], 0x05060708u) << count;
    }
}

// A directory entry's 4-byte value field, as the file stores it, read as one number, brought
// into host order as a whole, and the first value of the entry's type taken from it.
struct FieldCase {
    const char* name;
    uint16_t magic;
    uint16_t type;
    std::array<uint8_t, 4> field;  // file bytes
    uint32_t expected;
};

class FirstValueInField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FirstValueInField, TakesTheLeftJustifiedValue)
{
    const FieldCase& c = GetParam();
    TiffFile tif{};
    initByteOrder(&tif, c.magic);
    uint32_t number;
    std::memcpy(&number, c.field.data(), 4);
    number = fromFileOrder(&tif, number);
    EXPECT_EQ(firstValueInField(&tif, c.type, number), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FirstValueInField,
    ::testing::Values(
        // TIFF 6.0 section 2: values shorter than 4 bytes are left-justified. Big-endian SHORT
        // 5 is 00 05 00 00: as one swapped number 5 x 65536, so it must be shifted down.
        FieldCase{"MM_Short", MAGIC_BIG_ENDIAN, SHORT, {0x00, 0x05, 0x00, 0x00}, 5},
        // A second SHORT in the field (count 2) must not leak into the first.
        FieldCase{"MM_ShortOfTwo", MAGIC_BIG_ENDIAN, SHORT, {0x01, 0x02, 0x03, 0x04}, 0x0102},
        FieldCase{"MM_Byte", MAGIC_BIG_ENDIAN, BYTE, {0x07, 0x08, 0x09, 0x0A}, 7},
        FieldCase{"MM_Long", MAGIC_BIG_ENDIAN, LONG, {0x01, 0x02, 0x03, 0x04}, 0x01020304},
        FieldCase{"II_Short", MAGIC_LITTLE_ENDIAN, SHORT, {0x05, 0x00, 0x00, 0x00}, 5},
        FieldCase{"II_ShortOfTwo", MAGIC_LITTLE_ENDIAN, SHORT, {0x01, 0x02, 0x03, 0x04}, 0x0201},
        FieldCase{"II_Byte", MAGIC_LITTLE_ENDIAN, BYTE, {0x07, 0x08, 0x09, 0x0A}, 7},
        FieldCase{"II_Long", MAGIC_LITTLE_ENDIAN, LONG, {0x01, 0x02, 0x03, 0x04}, 0x04030201},
        // ASCII has mask 0: its bytes are never a number.
        FieldCase{"MM_Ascii", MAGIC_BIG_ENDIAN, ASCII, {'a', 'b', 'c', 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsTiled, FollowsTheFlagOnly)
{
    TiffFile tif{};
    EXPECT_EQ(isTiled(&tif), 0);
    tif.flags = SWAB;
    EXPECT_EQ(isTiled(&tif), 0);
    tif.flags = IS_TILED;
    EXPECT_EQ(isTiled(&tif), 1);
    tif.flags = IS_TILED | SWAB;
    EXPECT_EQ(isTiled(&tif), 1);
}

class IsTiledAfterOpen : public ::testing::TestWithParam<ByteOrder> {};

TEST_P(IsTiledAfterOpen, StrippedGivesZeroTiledGivesOne)
{
    TiffBuilder stripped(GetParam());
    stripped.shorts(tag::ImageWidth, {16}).shorts(tag::ImageLength, {16});
    stripped.shorts(tag::BitsPerSample, {8}).strips({std::vector<uint8_t>(256, 1)});
    MemoryStream s1(stripped.build());
    TiffFile* tif = openTiff(&s1);
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(isTiled(tif), 0);
    EXPECT_EQ((tif->flags & SWAB) != 0, GetParam() == ByteOrder::Big);
    closeTiff(tif);

    TiffBuilder tiled(GetParam());
    tiled.shorts(tag::ImageWidth, {16}).shorts(tag::ImageLength, {16});
    tiled.shorts(tag::BitsPerSample, {8})
        .shorts(tag::TileWidth, {16})
        .shorts(tag::TileLength, {16});
    tiled.tiles({std::vector<uint8_t>(256, 1)});
    MemoryStream s2(tiled.build());
    tif = openTiff(&s2);
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(isTiled(tif), 1);
    closeTiff(tif);
}

INSTANTIATE_TEST_SUITE_P(Order, IsTiledAfterOpen,
                         ::testing::Values(ByteOrder::Little, ByteOrder::Big),
                         [](const auto& info) {
                             return std::string(info.param == ByteOrder::Little ? "II" : "MM");
                         });

}  // namespace
