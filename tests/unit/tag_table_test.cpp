// The tag descriptor table and its lookup.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tiff/tag_table.h"
#include "tiff/tags.h"

namespace {

constexpr int TERMINATING_ROW = 65;

struct RowCase {
    const char* name;
    uint32_t tag;
    int row;
    int16_t readCount;
    uint32_t type;
    uint16_t fieldBit;
};

class FindTagInfo : public ::testing::TestWithParam<RowCase> {};

TEST_P(FindTagInfo, GivesTheTagsFirstRow)
{
    const RowCase& c = GetParam();
    // Another tag first: the answer must not depend on what was asked before.
    const uint32_t other = c.tag == tag::Compression ? tag::FillOrder : tag::Compression;
    ASSERT_NE(findTagInfo(other), nullptr);

    const TagInfo* info = findTagInfo(c.tag);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info - tagInfoTable, c.row);
    EXPECT_EQ(info->tag, static_cast<uint16_t>(c.tag));
    EXPECT_EQ(info->readCount, c.readCount);
    EXPECT_EQ(info->type, c.type);
    EXPECT_EQ(info->fieldBit, c.fieldBit);
    // Asked again at once: the same row.
    EXPECT_EQ(findTagInfo(c.tag), info);
}

// Rows as TIFF 6.0 orders the tags, with one row per accepted type, LONG before SHORT.
INSTANTIATE_TEST_SUITE_P(
    Rows, FindTagInfo,
    ::testing::Values(
        RowCase{"NewSubfileType", tag::NewSubfileType, 0, 1, LONG, SUBFILE_TYPE},
        RowCase{"SubfileType", tag::SubfileType, 2, 1, SHORT, SUBFILE_TYPE},
        RowCase{"ImageWidth", tag::ImageWidth, 3, 1, LONG, IMAGE_DIMENSIONS},
        RowCase{"ImageLength", tag::ImageLength, 5, 1, LONG, IMAGE_DIMENSIONS},
        RowCase{"BitsPerSample", tag::BitsPerSample, 7, -1, SHORT, BITS_PER_SAMPLE},
        RowCase{"Compression", tag::Compression, 8, -1, SHORT, COMPRESSION},
        RowCase{"MaxSampleValue", tag::MaxSampleValue, 25, -1, SHORT, MAX_SAMPLE_VALUE},
        RowCase{"YResolution", tag::YResolution, 27, 1, RATIONAL, RESOLUTION},
        RowCase{"XPosition", tag::XPosition, 30, 1, RATIONAL, POSITION},
        RowCase{"PageNumber", tag::PageNumber, 37, 2, SHORT, PAGE_NUMBER},
        // Bits 31 and 32 lie on either side of the word boundary of fieldsSet.
        RowCase{"DateTime", tag::DateTime, 39, -1, ASCII, DATE_TIME},
        RowCase{"HostComputer", tag::HostComputer, 41, -1, ASCII, HOST_COMPUTER},
        RowCase{"TileLength", tag::TileLength, 47, 1, LONG, TILE_DIMENSIONS},
        RowCase{"TileOffsets", tag::TileOffsets, 49, -1, LONG, TILE_OFFSETS},
        RowCase{"TileByteCounts", tag::TileByteCounts, 50, -1, LONG, TILE_BYTE_COUNTS},
        RowCase{"ExtraSamples", tag::ExtraSamples, 57, 1, SHORT, EXTRA_SAMPLES},
        // Tags from 32995 on stand last: the comparison is unsigned.
        RowCase{"Matteing", tag::Matteing, 59, 1, SHORT, MATTEING},
        RowCase{"TileDepth", tag::TileDepth, 63, 1, LONG, TILE_DEPTH},
        // Only the low 16 bits of the tag are compared.
        RowCase{"ImageWidthHighBits", 0x10000u + tag::ImageWidth, 3, 1, LONG, IMAGE_DIMENSIONS},
        RowCase{"ExtraSamplesHighBits", 0xFFFF0000u + tag::ExtraSamples, 57, 1, SHORT,
                EXTRA_SAMPLES}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindTagInfoTable, EveryTagFindsItsFirstRowAndTheTableEndsWithZeros)
{
    const TagInfo& end = tagInfoTable[TERMINATING_ROW];
    EXPECT_EQ(end.tag, 0);
    EXPECT_EQ(end.readCount, 0);
    EXPECT_EQ(end.type, 0u);
    EXPECT_EQ(end.fieldBit, 0);
    for (int i = 0; i < TERMINATING_ROW; ++i) {
        const TagInfo* info = findTagInfo(tagInfoTable[i].tag);
        ASSERT_NE(info, nullptr) << "row " << i;
        int first = i;
        while (first > 0 && tagInfoTable[first - 1].tag == tagInfoTable[i].tag) --first;
        EXPECT_EQ(info - tagInfoTable, first) << "tag " << tagInfoTable[i].tag;
    }
}

TEST(FindTagInfoTable, UnknownTagsAndTagZeroGiveNull)
{
    // Tags next to known ones, TIFF tags outside the vocabulary, and tag 0 (the terminating
    // row's tag, also reached as 0x10000 through the low 16 bits).
    const uint32_t unknown[] = {
        0, 1, 253, 260, tag::TransferFunction, tag::InkSet, 339, 32994, 32999, 0xFFFF, 0x10000};
    for (uint32_t t : unknown) {
        // A known lookup before and after: the unknown one leaves no trace.
        const TagInfo* before = findTagInfo(tag::Model);
        ASSERT_NE(before, nullptr);
        EXPECT_EQ(findTagInfo(t), nullptr) << "tag " << t;
        EXPECT_EQ(findTagInfo(tag::Model), before) << "after tag " << t;
        EXPECT_EQ(findTagInfo(t), nullptr) << "tag " << t << " asked twice";
    }
}

TEST(FindTagInfoTable, ConcurrentLookupsStayCorrect)
{
    // The lookup is called from every reader's thread at once, so it must keep no state that
    // one thread's lookup could change under another's (this runs under ThreadSanitizer too):
    // threads asking different tags over and over each get their tag's own row every time.
    const std::vector<std::pair<uint32_t, int>> tags = {
        {tag::NewSubfileType, 0},  {tag::ImageWidth, 3}, {tag::StripOffsets, 16},
        {tag::MaxSampleValue, 25}, {tag::ColorMap, 43},  {tag::TileByteCounts, 50},
        {tag::ExtraSamples, 57},   {tag::TileDepth, 63},
    };
    std::atomic<int> wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (size_t k = 0; k < tags.size(); ++k) {
        threads.emplace_back([&, k] {
            while (!go.load()) std::this_thread::yield();
            const auto [mine, row] = tags[k];
            const auto [neighbour, neighbourRow] = tags[(k + 1) % tags.size()];
            for (int i = 0; i < 20000; ++i) {
                if (findTagInfo(mine) != &tagInfoTable[row]) ++wrong;
                if (findTagInfo(neighbour) != &tagInfoTable[neighbourRow]) ++wrong;
                if (findTagInfo(tag::TransferFunction) != nullptr) ++wrong;
            }
        });
    }
    go = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
