// Opening a host stream as a TIFF file (openTiff) and closing the handle (closeTiff).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/memory_stream.h"
#include "support/tiff_builder.h"
#include "tiff/tiff.h"

namespace {

// The 8 bytes written into an empty writable stream: "II", 42, no directory.
const std::vector<uint8_t> kFreshHeader = {0x49, 0x49, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x00};

// A valid one-directory file in the given byte order; its directory is at offset 8.
std::vector<uint8_t> validFile(ByteOrder order)
{
    TiffBuilder b(order);
    b.shorts(tag::ImageWidth, {4}).shorts(tag::ImageLength, {2}).shorts(tag::BitsPerSample, {8});
    // 4 pixels of 8 bits make a 4-byte row, and 2 rows fill the 8 bytes of the single strip.
    b.strips({std::vector<uint8_t>(8, 0x11)});
    return b.build();
}

// The stream is the caller's: openTiff and closeTiff never close it, on any path, so every
// test below checks closeCount() at its end.

TEST(OpenClose, LittleEndianHeaderReadsTheFirstDirectory)
{
    const std::vector<uint8_t> bytes = validFile(ByteOrder::Little);
    // Pins the builder's output first, so that a later failure points at openTiff and not at the
    // input. The last four bytes, 08 00 00 00, are the directory offset 8.
    ASSERT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00}));
    MemoryStream stream(bytes, 0);
    TiffFile* tif = openTiff(&stream);
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(tif->flags & SWAB, 0);
    EXPECT_EQ(tif->header.magic, MAGIC_LITTLE_ENDIAN);
    EXPECT_EQ(tif->header.version, 42u);
    EXPECT_EQ(tif->header.firstDirOffset, 8u);
    EXPECT_EQ(tif->dirOffset, 8u);
    EXPECT_EQ(tif->nextDirOffset, 0u);
    EXPECT_EQ(currentDirectory(tif), 0);
    // Opening reads a directory but no image data, so no row or strip is current yet.
    EXPECT_EQ(tif->row, NONE32);
    EXPECT_EQ(tif->curStrip, NONE32);
    EXPECT_EQ(tif->dir.imageWidth, 4u);
    // mode, then the 8-byte header read where the stream stands, then the directory at 8.
    const std::vector<StreamCall>& calls = stream.calls();
    // Guards the indexing below. Only the first three calls are pinned; how many more the
    // directory takes is left open.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, StreamCall::Mode);
    EXPECT_EQ(calls[1].kind, StreamCall::Read);
    // For a read, first is the byte count and second the position it started from; for a seek,
    // first is the target. No seek comes before this read.
    EXPECT_EQ(calls[1].first, 8);
    EXPECT_EQ(calls[1].second, 0);
    EXPECT_EQ(calls[2].kind, StreamCall::Seek);
    EXPECT_EQ(calls[2].first, 8);
    EXPECT_EQ(stream.count(StreamCall::Write), 0u);
    closeTiff(tif);
    EXPECT_EQ(stream.closeCount(), 0);
}

TEST(OpenClose, BigEndianHeaderIsSwapped)
{
    const std::vector<uint8_t> bytes = validFile(ByteOrder::Big);
    ASSERT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x4D, 0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08}));
    MemoryStream stream(bytes, 0);
    TiffFile* tif = openTiff(&stream);
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(tif->flags & SWAB, SWAB);
    EXPECT_EQ(tif->header.magic, MAGIC_BIG_ENDIAN);
    // The header is held in host order after the swap: 00 2A becomes 42 and 00 00 00 08 becomes 8.
    // Left unswapped on a little-endian host, the version would read as 0x2A00, which is 10752.
    EXPECT_EQ(tif->header.version, 42u);
    EXPECT_EQ(tif->header.firstDirOffset, 8u);
    EXPECT_EQ(tif->dirOffset, 8u);
    EXPECT_EQ(tif->dir.imageWidth, 4u);
    closeTiff(tif);
    EXPECT_EQ(stream.closeCount(), 0);
}

// One header that openTiff must refuse. The name becomes the test's suffix, so it has to be unique
// and made of letters and digits only.
struct RefusedHeader {
    const char* name;
    std::vector<uint8_t> header;  // replaces the first 8 bytes of a valid little-endian file
};

class RefusedHeaders : public ::testing::TestWithParam<RefusedHeader> {};
INSTANTIATE_TEST_SUITE_P(
    , RefusedHeaders,
    ::testing::Values(
        // 0x00 0x2A read little-endian is 42 x 256.
        RefusedHeader{"VersionInTheOtherOrder", {0x49, 0x49, 0x00, 0x2A, 0x08, 0x00, 0x00, 0x00}},
        RefusedHeader{"BigEndianMarkLittleEndianVersion",
                      {0x4D, 0x4D, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x08}},
        RefusedHeader{"Version43", {0x49, 0x49, 0x2B, 0x00, 0x08, 0x00, 0x00, 0x00}},
        RefusedHeader{"MarksIM", {0x49, 0x4D, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00}},
        RefusedHeader{"MarksMI", {0x4D, 0x49, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08}},
        // No directory to read.
        RefusedHeader{"FirstOffsetZero", {0x49, 0x49, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x00}}),
    [](const auto& info) { return info.param.name; });

TEST_P(RefusedHeaders, GiveNoHandle)
{
    // Everything after the header stays as in a file that opens, so a null result comes from the 8
    // replaced bytes.
    std::vector<uint8_t> bytes = validFile(ByteOrder::Little);
    std::copy(GetParam().header.begin(), GetParam().header.end(), bytes.begin());
    MemoryStream stream(bytes, 0);
    EXPECT_EQ(openTiff(&stream), nullptr);
    EXPECT_EQ(stream.bytes(), bytes);
    EXPECT_EQ(stream.count(StreamCall::Write), 0u);
    EXPECT_EQ(stream.closeCount(), 0);
}

TEST(OpenClose, BrokenFirstDirectoryGivesNoHandle)
{
    // A directory of 0 entries has no image dimensions.
    std::vector<uint8_t> bytes = kFreshHeader;
    // Low byte of the little-endian directory offset: the directory now starts right behind the
    // header.
    bytes[4] = 8;
    // A 2-byte entry count of 0 and a 4-byte next offset of 0, which makes a complete directory in
    // a 14-byte file. The refusal is therefore about its content, not about a truncated read.
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0});
    MemoryStream stream(bytes, 0);
    EXPECT_EQ(openTiff(&stream), nullptr);
    EXPECT_EQ(stream.closeCount(), 0);
}

TEST(OpenClose, EmptyReadOnlyStreamGivesNoHandleAndStaysEmpty)
{
    // Mode 0 may not write, so the missing header cannot be created as it is for the writable
    // modes below.
    MemoryStream stream({}, 0);
    EXPECT_EQ(openTiff(&stream), nullptr);
    EXPECT_TRUE(stream.bytes().empty());
    EXPECT_EQ(stream.count(StreamCall::Write), 0u);
    EXPECT_EQ(stream.closeCount(), 0);
}

// The parameter is the stream's mode. Modes 1, 2 and 3 behave alike on an empty stream and differ
// only once it holds a file, as the later tests show.
class EmptyWritable : public ::testing::TestWithParam<uint32_t> {};
INSTANTIATE_TEST_SUITE_P(, EmptyWritable, ::testing::Values(1u, 2u, 3u),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

TEST_P(EmptyWritable, GetsAFreshHeaderAndAnEmptyDirectory)
{
    MemoryStream stream({}, GetParam());
    TiffFile* tif = openTiff(&stream);
    ASSERT_NE(tif, nullptr) << stream.callLog();
    EXPECT_EQ(stream.bytes(), kFreshHeader);
    // The header goes out as one write of 8 bytes, so the failing-write test below has a single
    // call to hit.
    EXPECT_EQ(stream.count(StreamCall::Write), 1u);
    EXPECT_EQ(tif->flags & SWAB, 0);
    EXPECT_EQ(tif->header.magic, MAGIC_LITTLE_ENDIAN);
    EXPECT_EQ(tif->header.version, 42u);
    EXPECT_EQ(tif->header.firstDirOffset, 0u);
    // Only Compression is present, with 1.
    EXPECT_EQ(tif->dir.fieldsSet[0], 1u << COMPRESSION);
    EXPECT_EQ(tif->dir.fieldsSet[1], 0u);
    uint32_t compression = 0, width = 0;
    // getField returns 1 and stores the value for a field that is present, and returns 0 for one
    // that is absent.
    EXPECT_EQ(getField(tif, tag::Compression, &compression), 1);
    EXPECT_EQ(compression, 1u);
    EXPECT_EQ(getField(tif, tag::ImageWidth, &width), 0);
    EXPECT_EQ(tif->dirOffset, 0u);
    EXPECT_EQ(tif->nextDirOffset, 0u);
    // The index is -1 until a directory has been read; the first one read is 0.
    EXPECT_EQ(currentDirectory(tif), -1);
    EXPECT_EQ(tif->row, NONE32);
    EXPECT_EQ(tif->curStrip, NONE32);

    // Closing writes nothing: it does not touch the stream at all.
    stream.clearCalls();
    closeTiff(tif);
    EXPECT_TRUE(stream.calls().empty()) << stream.callLog();
    EXPECT_EQ(stream.bytes(), kFreshHeader);
    EXPECT_EQ(stream.closeCount(), 0);
}

TEST_P(EmptyWritable, HeaderGoesToOffsetZeroWhereverTheStreamStands)
{
    MemoryStream stream({}, GetParam());
    // A header written at the current position would start at offset 3, and the bytes would no
    // longer equal kFreshHeader.
    stream.setPosition(3);
    TiffFile* tif = openTiff(&stream);
    ASSERT_NE(tif, nullptr) << stream.callLog();
    EXPECT_EQ(stream.bytes(), kFreshHeader);
    closeTiff(tif);
    EXPECT_EQ(stream.closeCount(), 0);
}

TEST_P(EmptyWritable, ShortHeaderWriteGivesNoHandle)
{
    // Find the header write's place among the stream calls, then make it fail.
    size_t writeAt = 0;
    {
        // A separate stream in the same mode goes through the same calls up to the write, so the
        // index found here also holds for the stream under test.
        MemoryStream probe({}, GetParam());
        TiffFile* tif = openTiff(&probe);
        ASSERT_NE(tif, nullptr);
        closeTiff(tif);
        const std::vector<StreamCall>& calls = probe.calls();
        while (writeAt < calls.size() && calls[writeAt].kind != StreamCall::Write) ++writeAt;
        // The search stops at the end of the log when there is no write; without this check the
        // failure would be set on a call that never comes.
        ASSERT_LT(writeAt, calls.size());
    }
    MemoryStream stream({}, GetParam());
    stream.failCall(writeAt);
    EXPECT_EQ(openTiff(&stream), nullptr) << stream.callLog();
    EXPECT_EQ(stream.closeCount(), 0);
}

TEST_P(EmptyWritable, StreamHoldingOneToSevenBytesIsLeftUntouched)
{
    // Bytes already there are not ours to overwrite, nor to append a header to.
    for (size_t size = 1; size <= 7; ++size) {
        SCOPED_TRACE(size);
        // The content is a true prefix of the fresh header, so even a stream that looks like a
        // half-written one is not completed.
        const std::vector<uint8_t> bytes(kFreshHeader.begin(),
                                         kFreshHeader.begin() + static_cast<long>(size));
        MemoryStream stream(bytes, GetParam());
        EXPECT_EQ(openTiff(&stream), nullptr);
        EXPECT_EQ(stream.bytes(), bytes);
        EXPECT_EQ(stream.count(StreamCall::Write), 0u);
        EXPECT_EQ(stream.closeCount(), 0);
    }
}

TEST(OpenClose, ModeTwoOpensALittleEndianFileWithoutReadingADirectory)
{
    const std::vector<uint8_t> bytes = validFile(ByteOrder::Little);
    MemoryStream stream(bytes, 2);
    TiffFile* tif = openTiff(&stream);
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(stream.bytes(), bytes);
    EXPECT_EQ(stream.count(StreamCall::Write), 0u);
    EXPECT_EQ(tif->header.firstDirOffset, 8u);
    // The file's header is kept, but the directory state equals that of an empty stream:
    // Compression alone is set, although the file holds ImageWidth and more.
    EXPECT_EQ(tif->dir.fieldsSet[0], 1u << COMPRESSION);
    EXPECT_EQ(tif->dir.fieldsSet[1], 0u);
    EXPECT_EQ(tif->dirOffset, 0u);
    EXPECT_EQ(tif->nextDirOffset, 0u);
    EXPECT_EQ(currentDirectory(tif), -1);
    closeTiff(tif);
    EXPECT_EQ(stream.closeCount(), 0);
}

TEST(OpenClose, ModeTwoRefusesABigEndianFileThatModeZeroOpens)
{
    const std::vector<uint8_t> bytes = validFile(ByteOrder::Big);
    MemoryStream stream(bytes, 2);
    EXPECT_EQ(openTiff(&stream), nullptr);
    EXPECT_EQ(stream.bytes(), bytes);
    EXPECT_EQ(stream.count(StreamCall::Write), 0u);
    EXPECT_EQ(stream.closeCount(), 0);

    // The same bytes open in mode 0, which shows that the refusal above comes from the mode and
    // not from the file.
    MemoryStream readOnly(bytes, 0);
    TiffFile* tif = openTiff(&readOnly);
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(tif->dir.imageWidth, 4u);
    closeTiff(tif);
    EXPECT_EQ(readOnly.closeCount(), 0);
}

// Both modes accept an empty stream, so it is the existing content that makes openTiff refuse
// here, in either byte order.
TEST(OpenClose, ModesOneAndThreeRefuseAValidFile)
{
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        for (uint32_t mode : {1u, 3u}) {
            SCOPED_TRACE(mode);
            const std::vector<uint8_t> bytes = validFile(order);
            MemoryStream s(bytes, mode);
            EXPECT_EQ(openTiff(&s), nullptr);
            EXPECT_EQ(s.bytes(), bytes);
            EXPECT_EQ(s.count(StreamCall::Write), 0u);
            EXPECT_EQ(s.closeCount(), 0);
        }
    }
}

TEST(OpenClose, UnknownModesAreRefusedBeforeAnyRead)
{
    for (uint32_t mode : {4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(mode);
        MemoryStream s(validFile(ByteOrder::Little), mode);
        EXPECT_EQ(openTiff(&s), nullptr);
        // The one logged call is the mode query itself. The file is valid, so only the mode can be
        // the reason for the refusal.
        ASSERT_EQ(s.calls().size(), 1u) << s.callLog();
        EXPECT_EQ(s.calls()[0].kind, StreamCall::Mode);
        EXPECT_EQ(s.closeCount(), 0);
    }
}

TEST(OpenClose, ClosingAReadHandleLeavesTheStreamAlone)
{
    MemoryStream stream(validFile(ByteOrder::Big), 0);
    TiffFile* tif = openTiff(&stream);
    ASSERT_NE(tif, nullptr);
    ASSERT_EQ(setDirectory(tif, 0), 1);  // the chain record is released too (under ASan)
    // Drops the calls made by opening and by setDirectory, so that the log checked below holds
    // those of closeTiff alone.
    stream.clearCalls();
    closeTiff(tif);
    EXPECT_TRUE(stream.calls().empty()) << stream.callLog();
    EXPECT_EQ(stream.closeCount(), 0);
}

}  // namespace
