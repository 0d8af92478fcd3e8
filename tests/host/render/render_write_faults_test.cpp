// renderFile over the real file sink made to fail: at each of its writes in turn, and at its
// close, and interrupted once its file is made; also pictures with rows lost to damaged strips.
// Whatever fails, the image's line says it was not written and why, the run's status is 2, and
// the folder holds neither a file under the image's name nor a temporary.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_test_util.h"
#include "host/render/render.h"
#include "host/session/buffer_stream.h"
#include "host/support/atomic_file.h"
#include "support/tiff_builder.h"
#include "tiff/tags.h"

namespace {

using hosttest::TempDir;

// The file sink, failing its failingWrite-th write (counted from 1 over the whole run; 0 for
// none) or its close. writes counts the writes of the run.
class FaultySink : public ByteSink {
public:
    FaultySink(std::unique_ptr<ByteSink> file, std::string path, int failingWrite,
               bool failingClose, int& writes)
        : file_(std::move(file)), path_(std::move(path)), failingWrite_(failingWrite),
          failingClose_(failingClose), writes_(writes)
    {
    }
    bool write(const uint8_t* data, size_t size) override
    {
        if (++writes_ == failingWrite_) return fail();
        return file_->write(data, size);
    }
    bool close() override { return failingClose_ ? fail() : file_->close(); }
    std::string error() const override
    {
        return failed_ ? "cannot write " + path_ + ": injected" : file_->error();
    }

private:
    bool fail()
    {
        failed_ = true;
        return false;
    }

    std::unique_ptr<ByteSink> file_;
    std::string path_;
    int failingWrite_;
    bool failingClose_;
    int& writes_;
    bool failed_ = false;
};

LoadedModule& module()
{
    static const std::unique_ptr<LoadedModule> loaded = [] {
        std::string error;
        return LoadedModule::load(QV_MODULE_PATH, error);
    }();
    return *loaded;
}

// PackBits literal runs of data's bytes.
std::vector<uint8_t> packBitsLiterals(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> coded;
    for (size_t at = 0; at < data.size(); at += 128) {
        const size_t run = std::min<size_t>(128, data.size() - at);
        coded.push_back(static_cast<uint8_t>(run - 1));
        coded.insert(coded.end(), data.begin() + at, data.begin() + at + run);
    }
    return coded;
}

// One grey or RGB page of width x length samples in strips of rowsPerStrip rows: noise, or a
// gradient that compresses to almost nothing. With lostStrips, PackBits whose first lostStrips
// strips end within their first row: their rows are lost, shown white.
std::vector<uint8_t> page(uint32_t width, uint32_t length, uint16_t samples, uint32_t rowsPerStrip,
                          uint16_t orientation, bool noise, size_t lostStrips = 0)
{
    std::vector<std::vector<uint8_t>> strips;
    uint32_t state = 7;
    for (uint32_t first = 0; first < length; first += rowsPerStrip) {
        std::vector<uint8_t> strip;
        for (uint32_t y = first; y < std::min(length, first + rowsPerStrip); ++y)
            for (uint32_t i = 0; i < width * samples; ++i)
                strip.push_back(static_cast<uint8_t>(
                    noise ? (state = state * 1103515245u + 12345u) >> 24 : i * 7 + y));
        if (lostStrips > 0)
            strip =
                strips.size() < lostStrips ? std::vector<uint8_t>{0, 9} : packBitsLiterals(strip);
        strips.push_back(std::move(strip));
    }
    TiffBuilder b(ByteOrder::Little);
    b.longs(tag::ImageWidth, {width})
        .longs(tag::ImageLength, {length})
        .shorts(tag::BitsPerSample, std::vector<uint16_t>(samples, 8))
        .shorts(tag::Compression, {static_cast<uint16_t>(lostStrips > 0 ? 32773 : 1)})
        .shorts(tag::PhotometricInterpretation, {static_cast<uint16_t>(samples == 3 ? 2 : 1)})
        .shorts(tag::SamplesPerPixel, {samples})
        .longs(tag::RowsPerStrip, {rowsPerStrip})
        .shorts(tag::Orientation, {orientation})
        .strips(strips);
    return b.build();
}

struct FaultCase {
    std::string name;
    std::vector<uint8_t> file;
    int jobs;
    int wholeStatus = 0;  // when nothing fails: 1 for a picture with rows lost
};

std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.name; }

const std::vector<FaultCase>& faultCases()
{
    static const std::vector<FaultCase> cases = {
        {"Small", page(8, 8, 1, 8, 1, true), 1},
        {"LargeStreamed", page(600, 400, 3, 8, 1, true), 1},
        // Rotated: the whole picture first, then written at once.
        {"LargeTurned", page(600, 400, 3, 8, 6, true), 1},
        // Its bands compressed on four threads, in any order, written in theirs.
        {"LargeOnFourThreads", page(600, 400, 3, 8, 1, true), 4},
        // Its first strips lost: their white rows held back until the first kept strip makes
        // the file, then written before it.
        {"StreamedItsFirstStripsLost", page(600, 400, 3, 8, 1, true, 3), 1, 1},
        {"TurnedItsFirstStripsLost", page(600, 400, 3, 8, 6, true, 3), 1, 1},
    };
    return cases;
}

struct RenderRun {
    RunOutcome outcome;
    std::string lines;
    int writes = 0;
};

// interruption, when given, is set to SIGINT's number as the first file is made.
RenderRun render(const FaultCase& c, const TempDir& dir, int failingWrite, bool failingClose,
                 std::atomic<int>* interruption = nullptr)
{
    RenderRun run;
    BufferStream stream(c.file.data(), c.file.size());
    RenderOptions options;
    options.jobs = c.jobs;
    options.pngBandBytes = 4096;  // many bands, each an IDAT chunk: many writes
    options.bandBytes = 4096;     // and many bands decoded on the pool
    options.interruption = interruption;
    options.createSink = [&](const std::string& path, std::string& error) {
        if (interruption) *interruption = INTERRUPT_SIGNAL;
        std::unique_ptr<ByteSink> file = AtomicFile::create(path, error);
        return file ? std::make_unique<FaultySink>(std::move(file), path, failingWrite,
                                                   failingClose, run.writes)
                    : nullptr;
    };
    std::ostringstream lines;
    std::string error;
    run.outcome = renderFile(module(), stream, dir.path().string(), options, lines, error);
    run.lines = lines.str();
    return run;
}

std::vector<std::string> namesIn(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    return names;
}

class RenderWriteFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RenderWriteFaultTest, EveryFailedWriteAndCloseLeavesNoFile)
{
    const FaultCase& c = GetParam();
    TempDir dir;
    const std::string png = dir.file("image0.png");
    const RenderRun whole = render(c, dir, 0, false);
    ASSERT_EQ(exitStatus(whole.outcome), c.wholeStatus) << whole.lines;
    ASSERT_EQ(namesIn(dir), std::vector<std::string>{"image0.png"});
    ASSERT_GT(whole.writes, 0);
    std::filesystem::remove(png);

    const std::string notWritten =
        "image 0 (page 1): not written: cannot write " + png + ": injected\n";
    for (int k = 1; k <= whole.writes + 1; ++k) {
        // Past the last write, the close fails instead.
        const bool failingClose = k > whole.writes;
        const RenderRun failed = render(c, dir, failingClose ? 0 : k, failingClose);
        EXPECT_EQ(failed.lines, notWritten) << "write " << k << " of " << whole.writes;
        EXPECT_EQ(exitStatus(failed.outcome), 2) << "write " << k;
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{}) << "write " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, RenderWriteFaultTest, ::testing::ValuesIn(faultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return info.param.name;
                         });

// Interrupted as its file is made, at a band of a streamed picture: the image keeps nothing,
// a damaged one with its white rows held back too.
TEST(RenderInterruptionTest, AStreamedPictureStoppedAtItsFirstFileLeavesNoFile)
{
    for (const size_t lostStrips : {0, 3}) {
        TempDir dir;
        std::atomic<int> interruption{0};
        const FaultCase c{"Streamed", page(600, 400, 3, 8, 1, true, lostStrips), false};
        const RenderRun stopped = render(c, dir, 0, false, &interruption);
        EXPECT_EQ(stopped.lines, "image 0 (page 1): interrupted\n") << lostStrips;
        EXPECT_EQ(exitStatus(stopped.outcome), 128 + INTERRUPT_SIGNAL) << lostStrips;
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{}) << lostStrips;
    }
}

}  // namespace
