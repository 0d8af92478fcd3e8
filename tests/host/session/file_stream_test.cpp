// FileStream in its write modes (an overwrite seen by the next read, even inside the read
// window; size and position after an append; a created file), and paths that are not regular
// files: refused at once with a clear message, never waited on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host_test_util.h"
#include "host/session/file_stream.h"

namespace {

using hosttest::readBytes;
using hosttest::TempDir;

// The tests build files of predictable bytes in a temporary folder, open them through
// FileStream::openFile and compare what the stream returns with vectors computed beside it. The
// overwrite and append tests read before they write on the same stream, so stale bytes kept from
// the first read would show in the second. The path tests call openFile on another thread with a
// time limit, which turns a hang into a failed check.
std::vector<uint8_t> numbered(size_t size, uint8_t start = 0)
{
    std::vector<uint8_t> bytes(size);
    // 7 is odd, so the values repeat only every 256 bytes and a read from a nearby wrong offset
    // does not match.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(start + i * 7);
    return bytes;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The unnamed ofstream is destroyed at the end of this statement, which closes the file before
    // the caller opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readAt(QvStream& s, uint32_t offset, uint32_t count)
{
    EXPECT_EQ(s.seek(static_cast<int32_t>(offset), 0), offset);
    std::vector<uint8_t> got(count);
    // Cut to the count actually read, so a short read gives a shorter vector, not trailing zeros.
    got.resize(s.read(got.data(), count));
    return got;
}

std::unique_ptr<FileStream> openOrFail(const std::string& path, uint32_t mode)
{
    std::string error;
    std::unique_ptr<FileStream> stream = FileStream::openFile(path, mode, error);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open comes back
    // as null and callers must check for it.
    EXPECT_TRUE(stream) << error;
    return stream;
}

// A file holding bytes, opened for reading and writing.
std::unique_ptr<FileStream> writableFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    writeFile(path, bytes);
    return openOrFail(path, 1);
}

TEST(FileStreamWrites, AReadAfterAnOverwriteGivesTheNewBytes)
{
    TempDir dir;
    const std::string path = dir.file("f.bin");
    const std::vector<uint8_t> before = numbered(1000);
    std::unique_ptr<FileStream> s = writableFile(path, before);
    ASSERT_TRUE(s);
    ASSERT_EQ(readAt(*s, 0, 1000), before);  // the whole file now stands in the read window

    // At offset 100 the old byte is 700 mod 256 = 188 and the new one 128; both sequences step by
    // 7, so all 50 bytes differ.
    const std::vector<uint8_t> patch = numbered(50, 0x80);
    ASSERT_EQ(s->seek(100, 0), 100u);
    ASSERT_EQ(s->write(patch.data(), 50), 50u);
    EXPECT_EQ(s->seek(0, 1), 150u);
    EXPECT_EQ(readAt(*s, 100, 50), patch);
    std::vector<uint8_t> after = before;
    std::copy(patch.begin(), patch.end(), after.begin() + 100);
    EXPECT_EQ(readAt(*s, 0, 1000), after);
    EXPECT_EQ(s->size(), 1000u);
    s.reset();
    EXPECT_EQ(readBytes(path), after);
}

TEST(FileStreamWrites, AnAppendGrowsTheSizeAndMovesThePosition)
{
    TempDir dir;
    const std::vector<uint8_t> before = numbered(300);
    std::unique_ptr<FileStream> s = writableFile(dir.file("f.bin"), before);
    ASSERT_TRUE(s);
    ASSERT_EQ(readAt(*s, 200, 100).size(), 100u);

    const std::vector<uint8_t> tail = numbered(40, 0x33);
    ASSERT_EQ(s->seek(0, 2), 300u);
    ASSERT_EQ(s->write(tail.data(), 40), 40u);
    EXPECT_EQ(s->seek(0, 1), 340u);
    EXPECT_EQ(s->size(), 340u);
    EXPECT_EQ(s->seek(0, 2), 340u);
    // Spans the join: offsets 290 to 299 are old bytes, 300 to 339 the appended 40.
    EXPECT_EQ(readAt(*s, 290, 50), [&] {
        std::vector<uint8_t> v(before.begin() + 290, before.end());
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    }());
}

TEST(FileStreamWrites, CreateModesMakeAnEmptyFileAndModeZeroRefusesWrites)
{
    TempDir dir;
    // Mode 2 gets a name not yet in the folder, mode 3 a file of 10 bytes that must come out as
    // size 0.
    for (uint32_t mode : {2u, 3u}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const std::string path = dir.file("new" + std::to_string(mode) + ".bin");
        if (mode == 3) writeFile(path, numbered(10));  // emptied
        std::unique_ptr<FileStream> s = openOrFail(path, mode);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->mode(), mode);
        EXPECT_EQ(s->size(), 0u);
        const std::vector<uint8_t> bytes = numbered(8, 0x49);
        ASSERT_EQ(s->write(bytes.data(), 8), 8u);
        EXPECT_EQ(s->size(), 8u);
        EXPECT_EQ(readAt(*s, 0, 8), bytes);
    }
    const std::string path = dir.file("read-only.bin");
    writeFile(path, numbered(10));
    std::unique_ptr<FileStream> s = openOrFail(path, 0);
    ASSERT_TRUE(s);
    const uint8_t byte = 1;
    EXPECT_EQ(s->write(&byte, 1), 0u);
    EXPECT_EQ(readBytes(path), numbered(10));
}

// openFile on path, given `seconds` to answer; a pipe it waits on is released by opening its
// other end, so that a failing test still ends.
std::string refusal(const std::string& path, uint32_t mode, bool isPipe)
{
    // A deferred task would not start during wait_for, so a thread of its own is forced.
    auto attempt = std::async(std::launch::async, [path, mode] {
        std::string error;
        const bool opened = FileStream::openFile(path, mode, error) != nullptr;
        return opened ? std::string("opened") : error;
    });
    if (attempt.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        if (isPipe) {
            // With no reader on the pipe, O_NONBLOCK makes this open fail at once; with one
            // blocked in open, it succeeds and lets that open return.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        attempt.wait();
        return "waited";
    }
    return attempt.get();
}

TEST(FileStreamPaths, WhatIsNotARegularFileIsRefusedAtOnce)
{
    TempDir dir;
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (uint32_t mode : {0u, 1u, 2u}) {
        // An answer of "opened" or "waited" lacks the expected text, so both outcomes fail here.
        const std::string answer = refusal(pipe, mode, true);
        EXPECT_NE(answer.find("not a regular file"), std::string::npos)
            << "mode " << mode << ": " << answer;
    }
    for (const std::string& path : {dir.path().string(), std::string("/dev/null")}) {
        const std::string answer = refusal(path, 0, false);
        EXPECT_NE(answer.find("not a regular file"), std::string::npos) << path << ": " << answer;
    }
    EXPECT_NE(refusal(dir.file("missing"), 0, false).find("cannot open"), std::string::npos);
}

}  // namespace
