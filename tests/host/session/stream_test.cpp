// The host's two streams, FileStream and BufferStream, in what the module relies on: the
// position kept between calls (also across hold and release), open(0) at offset 0, seeks from
// the start taking the offset as unsigned 32-bit and succeeding past the end like lseek, reads
// there giving nothing, and FileStream's 64 KiB read window handing out the right bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/host_test_util.h"
#include "host/session/buffer_stream.h"
#include "host/session/file_stream.h"

namespace {

using hosttest::TempDir;

// Byte i of the test files: a hash of i, so no 64 KiB window repeats an earlier one.
uint8_t patternByte(uint64_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 13); }

std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = patternByte(i);
    return bytes;
}

// One stream of either kind over the given bytes.
class Made {
public:
    Made(bool file, const std::vector<uint8_t>& bytes, const TempDir& dir)
    {
        if (!file) {
            buffer_ = std::make_unique<BufferStream>(bytes);
            return;
        }
        const std::string path = dir.file("stream.bin");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        std::string error;
        file_ = FileStream::openFile(path, 0, error);
        if (!file_) throw std::runtime_error(error);
    }
    QvStream& stream() { return file_ ? static_cast<QvStream&>(*file_) : *buffer_; }

private:
    std::unique_ptr<FileStream> file_;
    std::unique_ptr<BufferStream> buffer_;
};

class StreamTest : public ::testing::TestWithParam<bool> {
protected:
    QvStream& make(size_t size)
    {
        bytes_ = pattern(size);
        made_ = std::make_unique<Made>(GetParam(), bytes_, dir_);
        return made_->stream();
    }
    // count bytes read at the current position, as the stream hands them out.
    std::vector<uint8_t> readAt(QvStream& s, uint32_t offset, uint32_t count)
    {
        EXPECT_EQ(s.seek(static_cast<int32_t>(offset), 0), offset);
        std::vector<uint8_t> got(count);
        got.resize(s.read(got.data(), count));
        return got;
    }
    std::vector<uint8_t> expected(size_t offset, size_t count) const
    {
        const size_t end = std::min(bytes_.size(), offset + count);
        return offset >= end ? std::vector<uint8_t>{}
                             : std::vector<uint8_t>(bytes_.begin() + offset, bytes_.begin() + end);
    }

    TempDir dir_;
    std::vector<uint8_t> bytes_;
    std::unique_ptr<Made> made_;
};

TEST_P(StreamTest, ReportsSizeAndModeZero)
{
    QvStream& s = make(1000);
    EXPECT_EQ(s.size(), 1000u);
    EXPECT_EQ(s.mode(), 0u);
}

TEST_P(StreamTest, SeekFromStartTakesTheOffsetAsUnsigned)
{
    QvStream& s = make(1000);
    // Offsets of 2 GiB and more arrive as negative int32_t; they name positions, not errors.
    for (uint32_t offset : {0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(s.seek(static_cast<int32_t>(offset), 0), offset);
        EXPECT_EQ(s.seek(0, 1), offset);  // the position stays where the seek put it
        uint8_t byte = 0xA5;
        EXPECT_EQ(s.read(&byte, 1), 0u);
        EXPECT_EQ(byte, 0xA5);
    }
}

TEST_P(StreamTest, SeekPastTheEndSucceedsAndReadsThereGiveNothing)
{
    QvStream& s = make(1000);
    EXPECT_EQ(s.seek(5000, 0), 5000u);
    std::vector<uint8_t> buffer(10);
    EXPECT_EQ(s.read(buffer.data(), 10), 0u);
    EXPECT_EQ(s.seek(1000, 0), 1000u);  // exactly at the end
    EXPECT_EQ(s.read(buffer.data(), 10), 0u);
    // A relative seek back from beyond the end lands on real bytes again.
    EXPECT_EQ(s.seek(5000, 0), 5000u);
    EXPECT_EQ(s.seek(-4990, 1), 10u);
    ASSERT_EQ(s.read(buffer.data(), 10), 10u);
    EXPECT_EQ(buffer, expected(10, 10));
}

TEST_P(StreamTest, ReadRunningIntoTheEndIsShort)
{
    QvStream& s = make(1000);
    EXPECT_EQ(readAt(s, 995, 10), expected(995, 5));
    EXPECT_EQ(s.seek(0, 1), 1000u);
}

TEST_P(StreamTest, HoldAndReleaseKeepThePosition)
{
    QvStream& s = make(1000);
    EXPECT_EQ(s.seek(123, 0), 123u);
    ASSERT_NE(s.hold(), 0);
    uint8_t byte = 0;
    ASSERT_EQ(s.read(&byte, 1), 1u);
    EXPECT_EQ(byte, patternByte(123));
    s.release();
    EXPECT_EQ(s.seek(0, 1), 124u);
    ASSERT_NE(s.hold(), 0);
    ASSERT_EQ(s.read(&byte, 1), 1u);
    EXPECT_EQ(byte, patternByte(124));
    s.release();
    EXPECT_EQ(s.seek(0, 1), 125u);
}

TEST_P(StreamTest, OpenPositionsAtOffsetZero)
{
    QvStream& s = make(1000);
    EXPECT_EQ(s.seek(500, 0), 500u);
    EXPECT_NE(s.open(0), 0);
    EXPECT_EQ(s.seek(0, 1), 0u);
    EXPECT_EQ(readAt(s, 0, 4), expected(0, 4));
}

// Reads of a 200 KiB stream that start, end or lie across the 64 KiB windows, in an order
// that moves forwards, backwards and past the end.
TEST_P(StreamTest, ReadsAcrossReadWindowsGiveTheFileBytes)
{
    constexpr uint32_t KiB = 1024, window = 64 * KiB, size = 200 * KiB;
    QvStream& s = make(size);
    struct Read {
        uint32_t offset, count;
    };
    const Read reads[] = {
        {0, 8},                 // fills the first window
        {window - 6, 12},       // spans the first window's end
        {window + 6, 4},        // inside the window that read left
        {10, 4},                // back into the first 64 KiB
        {1000, window + 5000},  // longer than a window, from inside one
        {3 * window - 1, 2},    // the last byte of one window and the first of the next
        {size - 3, 16},         // runs into the end of the file
        {2 * window, window},   // exactly one window on a window boundary
        {5, 0},                 // nothing asked
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(std::to_string(r.offset) + " + " + std::to_string(r.count));
        EXPECT_EQ(readAt(s, r.offset, r.count), expected(r.offset, r.count));
        EXPECT_EQ(s.seek(0, 1), std::min(r.offset + r.count, size));
    }
}

TEST_P(StreamTest, SmallReadsInOrderGiveTheWholeFile)
{
    constexpr uint32_t size = 200 * 1024;
    QvStream& s = make(size);
    ASSERT_EQ(s.seek(0, 0), 0u);
    std::vector<uint8_t> got;
    uint8_t piece[7];  // 7 does not divide 64 KiB: reads straddle every window boundary
    for (uint32_t n; (n = s.read(piece, sizeof piece)) != 0;)
        got.insert(got.end(), piece, piece + n);
    EXPECT_EQ(got.size(), size_t{size});
    EXPECT_TRUE(got == bytes_);
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FileStream" : "BufferStream";
                         });

}  // namespace
