// Strip and tile geometry, bit reversal, and the data reads with their stream traffic.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_stream.h"
#include "support/tiff_builder.h"
#include "tiff/data_access.h"
#include "tiff/directory.h"
#include "tiff/geometry.h"
#include "tiff/open_close.h"
#include "tiff/tags.h"

namespace {

// ---- Geometry: pure arithmetic over the record ----

TiffDirectory blankDirectory()
{
    TiffFile tif{};
    defaultDirectory(&tif);
    return tif.dir;  // holds no allocation
}

struct RowSizeCase {
    const char* name;
    uint16_t bitsPerSample;
    uint32_t width;
    uint16_t samples;
    uint16_t planar;
    uint32_t bytes;
};

class ScanlineSize : public ::testing::TestWithParam<RowSizeCase> {};

TEST_P(ScanlineSize, WholeBytesPerRow)
{
    const RowSizeCase& c = GetParam();
    TiffFile tif{};
    tif.dir = blankDirectory();
    tif.dir.bitsPerSample = c.bitsPerSample;
    tif.dir.imageWidth = c.width;
    tif.dir.samplesPerPixel = c.samples;
    tif.dir.planarConfig = c.planar;
    EXPECT_EQ(scanlineSize(&tif), c.bytes);
}

// bits = bitsPerSample x width (x samples unless planes are separate), rounded up to bytes.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScanlineSize,
    ::testing::Values(RowSizeCase{"Empty", 8, 0, 3, 1, 0},
                      RowSizeCase{"OnePixelOneBit", 1, 1, 1, 1, 1},
                      RowSizeCase{"TwelveBilevelPixels", 1, 12, 1, 1, 2},
                      RowSizeCase{"SixteenBilevelPixels", 1, 16, 1, 1, 2},
                      RowSizeCase{"RgbContiguous", 8, 3, 3, 1, 9},
                      RowSizeCase{"RgbSeparate", 8, 3, 3, 2, 3},
                      RowSizeCase{"FourBitThreeSamples", 4, 5, 3, 1, 8},  // 60 bits
                      RowSizeCase{"WidestBilevel", 1, 0xFFFFFFFF, 1, 1, 0x20000000},
                      RowSizeCase{"WidestByteRow", 8, 0xFFFFFFFF, 1, 2, 0xFFFFFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

struct TileCase {
    const char* name;
    uint32_t width, length, depth;
    uint32_t tileWidth, tileLength, tileDepth;
    uint64_t tiles;
};

class NumberOfTiles : public ::testing::TestWithParam<TileCase> {};

TEST_P(NumberOfTiles, CountsOnePlane)
{
    const TileCase& c = GetParam();
    TiffFile tif{};
    tif.dir = blankDirectory();
    tif.dir.imageWidth = c.width;
    tif.dir.imageLength = c.length;
    tif.dir.imageDepth = c.depth;
    tif.dir.tileWidth = c.tileWidth;
    tif.dir.tileLength = c.tileLength;
    tif.dir.tileDepth = c.tileDepth;
    tif.dir.samplesPerPixel = 3;  // not counted: the count is per plane
    tif.dir.planarConfig = 2;
    EXPECT_EQ(numberOfTiles(&tif), c.tiles);
}

constexpr uint32_t N = NONE32;  // extent not set: the image's own

INSTANTIATE_TEST_SUITE_P(
    Tiles, NumberOfTiles,
    ::testing::Values(
        TileCase{"Partial", 100, 70, 1, 16, 16, 1, 7 * 5},
        TileCase{"Exact", 64, 32, 1, 16, 16, 1, 4 * 2}, TileCase{"Deep", 16, 16, 5, 16, 16, 2, 3},
        TileCase{"TileWidthZero", 100, 70, 1, 0, 16, 1, 0},
        TileCase{"TileLengthZero", 100, 70, 1, 16, 0, 1, 0},
        TileCase{"TileDepthZero", 100, 70, 1, 16, 16, 0, 0},
        TileCase{"EmptyImage", 0, 70, 1, 16, 16, 1, 0},
        TileCase{"UnsetExtentsAreTheImage", 100, 70, 3, N, N, N, 1},
        TileCase{"UnsetExtentOfEmptyImage", 0, 70, 1, N, 16, 1, 0},
        TileCase{"OneByOne", 1, 1, 1, 8, 8, 1, 1},
        // ceil(0xFFFFFFFF / 16) = 0x10000000 without the wrap of (a + b - 1) / b.
        TileCase{"WidestImage", 0xFFFFFFFF, 1, 1, 16, 16, 1, 0x10000000},
        TileCase{"WidestImageWidestTile", 0xFFFFFFFF, 0xFFFFFFFF, 1, 0xFFFFFFF8, 0xFFFFFFF8, 1, 4},
        // 0x10000 x 0x10000 tiles: 2^32, which no 32-bit count holds.
        TileCase{"CountBeyond32Bits", 0x100000, 0x100000, 1, 16, 16, 1, uint64_t{1} << 32}),
    [](const auto& info) { return std::string(info.param.name); });

struct StripCase {
    const char* name;
    uint32_t length;
    uint32_t rowsPerStrip;
    uint64_t strips;
};

class StripsInPlane : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripsInPlane, Ceiling)
{
    const StripCase& c = GetParam();
    TiffDirectory d = blankDirectory();
    d.imageLength = c.length;
    d.rowsPerStrip = c.rowsPerStrip;
    EXPECT_EQ(stripsInPlane(d), c.strips);
}

INSTANTIATE_TEST_SUITE_P(
    Strips, StripsInPlane,
    ::testing::Values(StripCase{"AllRowsInOne", 100, N, 1}, StripCase{"AllRowsOfNothing", 0, N, 0},
                      StripCase{"NoRows", 0, 8, 0}, StripCase{"OneRowOneStrip", 1, 1, 1},
                      StripCase{"Partial", 100, 8, 13}, StripCase{"Exact", 96, 8, 12},
                      StripCase{"MoreRowsPerStripThanRows", 100, 0xFFFFFFF0, 1},
                      StripCase{"TallestOneRowEach", 0xFFFFFFFF, 1, 0xFFFFFFFF},
                      StripCase{"TallestTwoRowsEach", 0xFFFFFFFF, 2, 0x80000000},
                      StripCase{"TallestNearlyAll", 0xFFFFFFFF, 0xFFFFFFFE, 2},
                      StripCase{"TallestAllRows", 0xFFFFFFFF, N, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Bit reversal ----

uint8_t reversedByHand(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1 << i)) r = static_cast<uint8_t>(r | (0x80 >> i));
    return r;
}

TEST(BitReverse, TableReversesEveryByte)
{
    EXPECT_EQ(bitReverseTable[0x00], 0x00);
    EXPECT_EQ(bitReverseTable[0x01], 0x80);
    EXPECT_EQ(bitReverseTable[0x02], 0x40);
    EXPECT_EQ(bitReverseTable[0x03], 0xC0);
    EXPECT_EQ(bitReverseTable[0x0F], 0xF0);
    EXPECT_EQ(bitReverseTable[0xFF], 0xFF);
    for (unsigned i = 0; i < 256; ++i) {
        EXPECT_EQ(bitReverseTable[i], reversedByHand(static_cast<uint8_t>(i))) << i;
        EXPECT_EQ(bitReverseTable[bitReverseTable[i]], i) << "twice restores " << i;
    }
}

TEST(BitReverse, ReversesExactlyLengthBytes)
{
    std::vector<uint8_t> buffer = {0x01, 0x12, 0xF0, 0x55};
    EXPECT_EQ(reverseBits(buffer.data(), 3), 1);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0x80, 0x48, 0x0F, 0x55}));
    for (int32_t length : {0, -1}) {
        std::vector<uint8_t> same = {0x01, 0x02};
        EXPECT_EQ(reverseBits(same.data(), length), 1);
        EXPECT_EQ(same, (std::vector<uint8_t>{0x01, 0x02})) << length;
    }
}

// ---- Data reads through the stream ----

// Row r of a test image: byte j is mark + r x size + j, so every byte of a small image is
// distinct and any misplaced read shows.
std::vector<uint8_t> rowBytes(uint32_t row, uint32_t size, uint8_t mark = 0)
{
    std::vector<uint8_t> r(size);
    for (uint32_t j = 0; j < size; ++j) r[j] = static_cast<uint8_t>(mark + row * size + j);
    return r;
}

// The rows of strips of rowsPerStrip rows, back to back.
std::vector<std::vector<uint8_t>> stripsOfRows(uint32_t rows, uint32_t rowsPerStrip,
                                               uint32_t rowSize, uint8_t mark = 0)
{
    std::vector<std::vector<uint8_t>> strips;
    for (uint32_t r = 0; r < rows; ++r) {
        if (r % rowsPerStrip == 0) strips.emplace_back();
        const std::vector<uint8_t> bytes = rowBytes(r, rowSize, mark);
        strips.back().insert(strips.back().end(), bytes.begin(), bytes.end());
    }
    return strips;
}

// A file opened over a recording stream; closed at the end of the test.
class Opened {
public:
    explicit Opened(const TiffBuilder& b) : stream_(b.build()), tif_(openTiff(&stream_)) {}
    ~Opened() { closeTiff(tif_); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    TiffFile* tif() const { return tif_; }
    MemoryStream& stream() { return stream_; }

private:
    MemoryStream stream_;
    TiffFile* tif_;
};

// The seeks and reads of the stream since the last clearCalls, as "seek N" and "read N".
std::vector<std::string> traffic(const MemoryStream& s)
{
    std::vector<std::string> out;
    for (const StreamCall& c : s.calls()) {
        if (c.kind == StreamCall::Seek)
            out.push_back((c.second == 0 ? "seek " : "seek-relative ") + std::to_string(c.first));
        else if (c.kind == StreamCall::Read) out.push_back("read " + std::to_string(c.first));
        else out.push_back(describe(c));
    }
    return out;
}

std::string seekAt(uint64_t position) { return "seek " + std::to_string(position); }
std::string readOf(uint64_t count) { return "read " + std::to_string(count); }
using Traffic = std::vector<std::string>;

std::string orderName(const ::testing::TestParamInfo<ByteOrder>& info)
{
    return info.param == ByteOrder::Little ? "II" : "MM";
}

// 8-bit grey, 4 pixels wide, 16 rows in two strips of 8: a row is 4 bytes.
constexpr uint32_t ROW = 4, ROWS = 16, PER_STRIP = 8;

class StripRows : public ::testing::TestWithParam<ByteOrder> {
protected:
    StripRows() : builder(GetParam())
    {
        builder.shorts(tag::ImageWidth, {ROW}).shorts(tag::ImageLength, {ROWS});
        builder.shorts(tag::BitsPerSample, {8}).shorts(tag::RowsPerStrip, {PER_STRIP});
        builder.strips(stripsOfRows(ROWS, PER_STRIP, ROW));
        file = std::make_unique<Opened>(builder);
    }
    void SetUp() override
    {
        ASSERT_NE(tif(), nullptr);
        ASSERT_EQ(tif()->scanlineSizeCache, ROW);
        ASSERT_EQ(tif()->dir.nStrips, 2u);
        stream().clearCalls();
    }

    TiffFile* tif() { return file->tif(); }
    MemoryStream& stream() { return file->stream(); }
    // Ends an armed failCall (it would strike again after clearCalls) and forgets the calls.
    void disarm()
    {
        stream().failCall(SIZE_MAX);
        stream().clearCalls();
    }
    uint32_t strip(size_t k) const { return builder.blockOffset(0, k); }
    // Reads row and checks its bytes.
    void expectRow(uint32_t row)
    {
        std::vector<uint8_t> buffer(ROW, 0xEE);
        ASSERT_EQ(readScanline(tif(), buffer.data(), row, 0), 1) << "row " << row;
        EXPECT_EQ(buffer, rowBytes(row, ROW)) << "row " << row;
    }

    TiffBuilder builder;
    std::unique_ptr<Opened> file;
};

TEST_P(StripRows, RowsInOrderSeekOncePerStripAtItsFirstRow)
{
    for (uint32_t r = 0; r < ROWS; ++r) expectRow(r);
    Traffic expected;
    for (uint32_t r = 0; r < ROWS; ++r) {
        if (r % PER_STRIP == 0) expected.push_back(seekAt(strip(r / PER_STRIP)));
        expected.push_back(readOf(ROW));
    }
    EXPECT_EQ(traffic(stream()), expected);
}

TEST_P(StripRows, FirstReadSeeksStraightToTheRow)
{
    expectRow(5);
    EXPECT_EQ(traffic(stream()), (Traffic{seekAt(strip(0) + 5 * ROW), readOf(ROW)}));
}

TEST_P(StripRows, RowBehindTheCursorRestartsTheStrip)
{
    expectRow(6);
    expectRow(2);
    EXPECT_EQ(traffic(stream()), (Traffic{seekAt(strip(0) + 6 * ROW), readOf(ROW), seekAt(strip(0)),
                                          seekAt(strip(0) + 2 * ROW), readOf(ROW)}));
}

TEST_P(StripRows, BackToTheFirstRowNeedsOnlyTheRestart)
{
    expectRow(6);
    expectRow(0);
    EXPECT_EQ(traffic(stream()),
              (Traffic{seekAt(strip(0) + 6 * ROW), readOf(ROW), seekAt(strip(0)), readOf(ROW)}));
}

TEST_P(StripRows, ForwardInAStripOrIntoAnotherSeeksOnce)
{
    expectRow(1);
    expectRow(5);   // forward in strip 0
    expectRow(11);  // strip 1, row 3 of it
    expectRow(2);   // back in strip 0: a strip change, not a restart
    EXPECT_EQ(traffic(stream()),
              (Traffic{seekAt(strip(0) + 1 * ROW), readOf(ROW), seekAt(strip(0) + 5 * ROW),
                       readOf(ROW), seekAt(strip(1) + 3 * ROW), readOf(ROW),
                       seekAt(strip(0) + 2 * ROW), readOf(ROW)}));
}

TEST_P(StripRows, RowBeyondTheImageTouchesNeitherStreamNorCursor)
{
    expectRow(0);
    stream().clearCalls();
    std::vector<uint8_t> buffer(ROW);
    EXPECT_EQ(readScanline(tif(), buffer.data(), ROWS, 0), -1);
    EXPECT_EQ(readScanline(tif(), buffer.data(), 0xFFFFFFFF, 0), -1);
    EXPECT_TRUE(stream().calls().empty()) << stream().callLog();
    expectRow(1);  // the cursor still names row 1: no seek
    EXPECT_EQ(traffic(stream()), (Traffic{readOf(ROW)}));
}

TEST_P(StripRows, RawStripIsReadWholeAndUnchanged)
{
    std::vector<uint8_t> buffer(PER_STRIP * ROW);
    EXPECT_EQ(readRawStrip(tif(), 1, buffer.data()), int64_t{PER_STRIP * ROW});
    EXPECT_EQ(buffer, stripsOfRows(ROWS, PER_STRIP, ROW)[1]);
    EXPECT_EQ(traffic(stream()), (Traffic{seekAt(strip(1)), readOf(PER_STRIP * ROW)}));
}

TEST_P(StripRows, RawReadFailuresGiveMinusOne)
{
    std::vector<uint8_t> buffer(PER_STRIP * ROW);
    stream().failCall(0);  // the seek
    EXPECT_EQ(readRawStrip(tif(), 0, buffer.data()), -1);
    disarm();
    stream().endReadsAt(strip(1) + 5);
    EXPECT_EQ(readRawStrip(tif(), 1, buffer.data()), -1);
}

TEST_P(StripRows, BlockNumbersFromNStripsOnAndTileAccessAreRefusedUntouched)
{
    std::vector<uint8_t> buffer(PER_STRIP * ROW);
    EXPECT_EQ(readRawStrip(tif(), 2, buffer.data()), -1);  // nStrips
    EXPECT_EQ(readRawStrip(tif(), 0xFFFFFFFF, buffer.data()), -1);
    EXPECT_EQ(readRawTile(tif(), 0, buffer.data()), -1);  // a stripped image has no tiles
    EXPECT_TRUE(stream().calls().empty()) << stream().callLog();
}

// Whatever moves the stream outside the row reads resets the cursor, so that the next row
// read seeks again.
TEST_P(StripRows, RawReadResetsTheCursor)
{
    expectRow(0);
    std::vector<uint8_t> buffer(PER_STRIP * ROW);
    ASSERT_EQ(readRawStrip(tif(), 1, buffer.data()), int64_t{PER_STRIP * ROW});
    stream().clearCalls();
    expectRow(1);  // the stream stands after strip 1: row 1 must be sought again
    EXPECT_EQ(traffic(stream()), (Traffic{seekAt(strip(0) + 1 * ROW), readOf(ROW)}));
}

TEST_P(StripRows, FailedSeekResetsTheCursor)
{
    std::vector<uint8_t> buffer(ROW);
    // A failed forward seek inside the strip.
    expectRow(0);
    stream().clearCalls();
    stream().failCall(0);
    EXPECT_EQ(readScanline(tif(), buffer.data(), 5, 0), -1);
    disarm();
    expectRow(1);
    EXPECT_EQ(traffic(stream()), (Traffic{seekAt(strip(0) + 1 * ROW), readOf(ROW)}));

    // A failed restart of the strip.
    expectRow(6);
    stream().clearCalls();
    stream().failCall(0);
    EXPECT_EQ(readScanline(tif(), buffer.data(), 2, 0), -1);
    disarm();
    expectRow(7);
    EXPECT_EQ(traffic(stream()), (Traffic{seekAt(strip(0) + 7 * ROW), readOf(ROW)}));

    // A failed seek into another strip.
    expectRow(3);
    stream().clearCalls();
    stream().failCall(0);
    EXPECT_EQ(readScanline(tif(), buffer.data(), 9, 0), -1);
    disarm();
    expectRow(4);
    EXPECT_EQ(traffic(stream()), (Traffic{seekAt(strip(0) + 4 * ROW), readOf(ROW)}));
}

TEST_P(StripRows, ShortRowReadResetsTheCursor)
{
    expectRow(2);
    stream().endReadsAt(strip(0) + 3 * ROW + 2);  // row 3 ends after 2 of its 4 bytes
    std::vector<uint8_t> buffer(ROW);
    EXPECT_EQ(readScanline(tif(), buffer.data(), 3, 0), -1);
    stream().endReadsAt(UINT32_MAX);
    stream().clearCalls();
    expectRow(4);  // the stream stands inside row 3: row 4 must be sought
    EXPECT_EQ(traffic(stream()), (Traffic{seekAt(strip(0) + 4 * ROW), readOf(ROW)}));
}

// Strip arrays that are missing are never touched: the read fails without a stream call.
TEST_P(StripRows, MissingArrayOrStripBeyondNStripsGivesMinusOne)
{
    std::vector<uint8_t> buffer(PER_STRIP * ROW);
    TiffDirectory& d = tif()->dir;
    uint32_t* counts = d.stripByteCount;
    d.stripByteCount = nullptr;
    EXPECT_EQ(readRawStrip(tif(), 0, buffer.data()), -1);
    EXPECT_EQ(readScanline(tif(), buffer.data(), 0, 0), -1);
    d.stripByteCount = counts;

    uint32_t* offsets = d.stripOffset;
    d.stripOffset = nullptr;
    EXPECT_EQ(readRawStrip(tif(), 0, buffer.data()), -1);
    EXPECT_EQ(readScanline(tif(), buffer.data(), 0, 0), -1);
    d.stripOffset = offsets;

    // A row whose strip lies beyond nStrips (a record out of step with itself).
    d.nStrips = 1;
    EXPECT_EQ(readScanline(tif(), buffer.data(), 9, 0), -1);
    d.nStrips = 2;
    EXPECT_TRUE(stream().calls().empty()) << stream().callLog();
}

INSTANTIATE_TEST_SUITE_P(Order, StripRows, ::testing::Values(ByteOrder::Little, ByteOrder::Big),
                         orderName);

class StripLayouts : public ::testing::TestWithParam<ByteOrder> {};

TEST_P(StripLayouts, DefaultRowsPerStripIsOneStrip)
{
    TiffBuilder b(GetParam());
    b.shorts(tag::ImageWidth, {ROW})
        .shorts(tag::ImageLength, {ROWS})
        .shorts(tag::BitsPerSample, {8});
    b.strips(stripsOfRows(ROWS, ROWS, ROW));
    Opened f(b);
    ASSERT_NE(f.tif(), nullptr);
    f.stream().clearCalls();
    std::vector<uint8_t> buffer(ROW);
    ASSERT_EQ(readScanline(f.tif(), buffer.data(), 11, 0), 1);
    EXPECT_EQ(buffer, rowBytes(11, ROW));
    ASSERT_EQ(readScanline(f.tif(), buffer.data(), 12, 0), 1);
    EXPECT_EQ(buffer, rowBytes(12, ROW));
    EXPECT_EQ(traffic(f.stream()),
              (Traffic{seekAt(b.blockOffset(0, 0) + 11 * ROW), readOf(ROW), readOf(ROW)}));
}

TEST_P(StripLayouts, SeparatePlanesPickTheSamplesStrip)
{
    // 3 samples in separate planes, 30 rows of 10 per strip: 3 strips per plane, 9 in all.
    // A row of one sample is 2 bytes; plane p's bytes are 60 p + 2 r + j, all distinct.
    TiffBuilder b(GetParam());
    b.shorts(tag::ImageWidth, {2}).shorts(tag::ImageLength, {30});
    b.shorts(tag::BitsPerSample, {8, 8, 8}).shorts(tag::SamplesPerPixel, {3});
    b.shorts(tag::PlanarConfiguration, {2}).shorts(tag::RowsPerStrip, {10});
    std::vector<std::vector<uint8_t>> strips;
    for (uint8_t plane = 0; plane < 3; ++plane)
        for (const auto& s : stripsOfRows(30, 10, 2, static_cast<uint8_t>(plane * 60)))
            strips.push_back(s);
    b.strips(strips);
    Opened f(b);
    ASSERT_NE(f.tif(), nullptr);
    ASSERT_EQ(f.tif()->dir.stripsPerImage, 3u);
    ASSERT_EQ(f.tif()->dir.nStrips, 9u);
    ASSERT_EQ(f.tif()->scanlineSizeCache, 2u);
    f.stream().clearCalls();

    std::vector<uint8_t> buffer(2);
    // Row 25 of sample 1: strip 1 x 3 + 25 / 10 = 5, row 5 of it.
    ASSERT_EQ(readScanline(f.tif(), buffer.data(), 25, 1), 1);
    EXPECT_EQ(buffer, rowBytes(25, 2, 60));
    ASSERT_EQ(readScanline(f.tif(), buffer.data(), 29, 2), 1);  // the last strip
    EXPECT_EQ(buffer, rowBytes(29, 2, 120));
    EXPECT_EQ(traffic(f.stream()), (Traffic{seekAt(b.blockOffset(0, 5) + 5 * 2), readOf(2),
                                            seekAt(b.blockOffset(0, 8) + 9 * 2), readOf(2)}));

    // Sample 3 of 3 samples: refused before any stream access.
    f.stream().clearCalls();
    EXPECT_EQ(readScanline(f.tif(), buffer.data(), 25, 3), -1);
    EXPECT_EQ(readScanline(f.tif(), buffer.data(), 0, 0xFFFFFFFF), -1);
    EXPECT_TRUE(f.stream().calls().empty()) << f.stream().callLog();
}

TEST_P(StripLayouts, ContiguousPlanesIgnoreTheSample)
{
    // RGB, 2 pixels: a row is 6 bytes, all in one strip.
    TiffBuilder b(GetParam());
    b.shorts(tag::ImageWidth, {2}).shorts(tag::ImageLength, {4});
    b.shorts(tag::BitsPerSample, {8, 8, 8}).shorts(tag::SamplesPerPixel, {3});
    b.shorts(tag::PlanarConfiguration, {1});
    b.strips(stripsOfRows(4, 4, 6));
    Opened f(b);
    ASSERT_NE(f.tif(), nullptr);
    for (uint32_t sample : {0u, 1u, 3u, 0xFFFFFFFFu}) {
        f.stream().clearCalls();
        std::vector<uint8_t> buffer(6);
        ASSERT_EQ(readScanline(f.tif(), buffer.data(), 3, sample), 1) << sample;
        EXPECT_EQ(buffer, rowBytes(3, 6)) << sample;
        ASSERT_FALSE(f.stream().calls().empty());
        const StreamCall& lastSeek = f.stream().calls()[f.stream().calls().size() - 2];
        EXPECT_EQ(lastSeek.kind, StreamCall::Seek);
        EXPECT_EQ(lastSeek.first, b.blockOffset(0, 0) + 3 * 6) << sample;
    }
}

TEST_P(StripLayouts, EmptyStripReadsAsZeroBytes)
{
    TiffBuilder b(GetParam());
    b.shorts(tag::ImageWidth, {ROW}).shorts(tag::ImageLength, {ROWS});
    b.shorts(tag::BitsPerSample, {8}).shorts(tag::RowsPerStrip, {PER_STRIP});
    b.strips({stripsOfRows(PER_STRIP, PER_STRIP, ROW)[0], {}});
    Opened f(b);
    ASSERT_NE(f.tif(), nullptr);
    ASSERT_EQ(f.tif()->dir.stripByteCount[1], 0u);
    f.stream().clearCalls();
    uint8_t buffer[1] = {0x5A};
    EXPECT_EQ(readRawStrip(f.tif(), 1, buffer), 0);
    EXPECT_EQ(buffer[0], 0x5A);
    EXPECT_EQ(traffic(f.stream()), (Traffic{seekAt(b.blockOffset(0, 1)), readOf(0)}));
}

TEST_P(StripLayouts, TiledImageReadsTilesOnly)
{
    // 32 x 16 pixels of 8 bits in two 16 x 16 tiles.
    TiffBuilder b(GetParam());
    b.shorts(tag::ImageWidth, {32}).shorts(tag::ImageLength, {16}).shorts(tag::BitsPerSample, {8});
    b.shorts(tag::TileWidth, {16}).shorts(tag::TileLength, {16});
    const std::vector<std::vector<uint8_t>> tiles = {rowBytes(0, 256, 1), rowBytes(0, 256, 2)};
    b.tiles(tiles);
    Opened f(b);
    ASSERT_NE(f.tif(), nullptr);
    ASSERT_EQ(f.tif()->dir.nStrips, 2u);
    f.stream().clearCalls();

    std::vector<uint8_t> buffer(256);
    EXPECT_EQ(readScanline(f.tif(), buffer.data(), 0, 0), -1);
    EXPECT_EQ(readRawStrip(f.tif(), 0, buffer.data()), -1);
    EXPECT_EQ(readRawTile(f.tif(), 2, buffer.data()), -1);  // nStrips
    EXPECT_TRUE(f.stream().calls().empty()) << f.stream().callLog();

    EXPECT_EQ(readRawTile(f.tif(), 1, buffer.data()), 256);
    EXPECT_EQ(buffer, tiles[1]);
    EXPECT_EQ(traffic(f.stream()), (Traffic{seekAt(b.blockOffset(0, 1)), readOf(256)}));

    // A missing array: the read fails without touching it.
    f.stream().clearCalls();
    uint32_t* counts = f.tif()->dir.stripByteCount;
    f.tif()->dir.stripByteCount = nullptr;
    EXPECT_EQ(readRawTile(f.tif(), 0, buffer.data()), -1);
    f.tif()->dir.stripByteCount = counts;
    EXPECT_TRUE(f.stream().calls().empty()) << f.stream().callLog();
}

INSTANTIATE_TEST_SUITE_P(Order, StripLayouts, ::testing::Values(ByteOrder::Little, ByteOrder::Big),
                         orderName);

// ---- FillOrder ----

struct FillCase {
    const char* name;
    uint16_t bitsPerSample;
    uint16_t fillOrder;
    bool reversed;
};

class FillOrderRows : public ::testing::TestWithParam<FillCase> {
protected:
    // Two rows of 2 bytes each, whatever the bits per sample.
    static TiffBuilder builder(const FillCase& c)
    {
        TiffBuilder b(ByteOrder::Big);
        b.shorts(tag::ImageWidth, {static_cast<uint16_t>(16 / c.bitsPerSample)});
        b.shorts(tag::ImageLength, {2}).shorts(tag::BitsPerSample, {c.bitsPerSample});
        b.shorts(tag::FillOrder, {c.fillOrder});
        b.strips({{0x01, 0x06, 0x3C, 0xF1}});
        return b;
    }
};

TEST_P(FillOrderRows, OnlyBilevelLsbFirstRowsAreReversed)
{
    const FillCase& c = GetParam();
    Opened f(builder(c));
    ASSERT_NE(f.tif(), nullptr);
    ASSERT_EQ(f.tif()->scanlineSizeCache, 2u);
    const std::vector<uint8_t> stored = {0x01, 0x06, 0x3C, 0xF1};
    for (uint32_t row = 0; row < 2; ++row) {
        std::vector<uint8_t> expected(stored.begin() + 2 * row, stored.begin() + 2 * row + 2);
        if (c.reversed)
            for (uint8_t& b : expected) b = reversedByHand(b);
        std::vector<uint8_t> buffer(2);
        ASSERT_EQ(readScanline(f.tif(), buffer.data(), row, 0), 1);
        EXPECT_EQ(buffer, expected) << "row " << row;
    }
    // Raw strips come as stored, whatever the fill order.
    std::vector<uint8_t> raw(4);
    ASSERT_EQ(readRawStrip(f.tif(), 0, raw.data()), 4);
    EXPECT_EQ(raw, stored);
}

TEST_P(FillOrderRows, ShortReadStillReverses)
{
    // A short row read gives -1, yet the whole row buffer has been reversed:
    // the byte read and the caller's byte that the read never reached.
    const FillCase& c = GetParam();
    Opened f(builder(c));
    ASSERT_NE(f.tif(), nullptr);
    f.stream().endReadsAt(f.tif()->dir.stripOffset[0] + 1);
    std::vector<uint8_t> buffer = {0xAA, 0x01};
    EXPECT_EQ(readScanline(f.tif(), buffer.data(), 0, 0), -1);
    const std::vector<uint8_t> asRead = {0x01, 0x01};
    std::vector<uint8_t> expected = asRead;
    if (c.reversed)
        for (uint8_t& b : expected) b = reversedByHand(b);
    EXPECT_EQ(buffer, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, FillOrderRows,
                         ::testing::Values(FillCase{"Bilevel_LsbFirst", 1, 2, true},
                                           FillCase{"Bilevel_MsbFirst", 1, 1, false},
                                           FillCase{"TwoBit_LsbFirst", 2, 2, false},
                                           FillCase{"FourBit_LsbFirst", 4, 2, false},
                                           FillCase{"EightBit_LsbFirst", 8, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Row positions at and beyond 4 GiB: any byte of the row there fails the read ----

struct FarCase {
    const char* name;
    uint32_t stripOffset;
    uint32_t width;    // 8-bit grey: the row size in bytes
    uint32_t lastRow;  // the last row whose every byte lies below 2^32
};

class FarRows : public ::testing::TestWithParam<FarCase> {};

TEST_P(FarRows, RowAt4GiBFailsInsteadOfWrapping)
{
    // One strip of all rows, its offset given literally: its data need not exist.
    const FarCase& c = GetParam();
    TiffBuilder b(ByteOrder::Little);
    b.longs(tag::ImageWidth, {c.width}).shorts(tag::ImageLength, {300});
    b.shorts(tag::BitsPerSample, {8});
    b.rawEntry(tag::StripOffsets, LONG, 1, c.stripOffset);
    b.longs(tag::StripByteCounts, {1000});
    Opened f(b);
    ASSERT_NE(f.tif(), nullptr);
    ASSERT_EQ(f.tif()->scanlineSizeCache, c.width);
    std::vector<uint8_t> buffer(c.width);

    // The last row below 2^32 is sought where it lies (and then has no data).
    const uint64_t lastPosition = uint64_t{c.stripOffset} + uint64_t{c.lastRow} * c.width;
    ASSERT_LE(lastPosition + c.width, uint64_t{1} << 32);
    f.stream().clearCalls();
    EXPECT_EQ(readScanline(f.tif(), buffer.data(), c.lastRow, 0), -1);
    ASSERT_FALSE(f.stream().calls().empty());
    EXPECT_EQ(f.stream().calls()[0].kind, StreamCall::Seek);
    EXPECT_EQ(f.stream().calls()[0].first, int64_t(lastPosition));

    // The next row has bytes at or beyond 2^32, which no 32-bit position reaches: no seek is made.
    ASSERT_GT(lastPosition + 2 * uint64_t{c.width}, uint64_t{1} << 32);
    f.stream().clearCalls();
    EXPECT_EQ(readScanline(f.tif(), buffer.data(), c.lastRow + 1, 0), -1);
    EXPECT_EQ(f.stream().count(StreamCall::Seek), 0u) << f.stream().callLog();
    EXPECT_EQ(f.stream().count(StreamCall::Read), 0u) << f.stream().callLog();
}

INSTANTIATE_TEST_SUITE_P(
    Positions, FarRows,
    ::testing::Values(
        // 0xFFFFFF00 + 15 x 16 = 0xFFFFFFF0; row 16 would wrap to 0 (the file's header).
        FarCase{"LargeStripOffset", 0xFFFFFF00, 16, 15},
        // Row 254 ends at 0x100 + 255 x 2^24 = 0xFF000100; row 255 starts below 2^32 but ends
        // beyond it, at 0x100000100.
        FarCase{"LargeRowOffset", 0x100, 0x1000000, 254}),
    [](const auto& info) { return std::string(info.param.name); });

// A stream as large as 4 GiB allows, holding only a file's first bytes and a strip near the
// end; the rest reads as zeros. Its position is 32 bits, as a host's is: a read that ends at
// 2^32 leaves it at 0, and a read across 2^32 carries on from the file's first byte.
class SparseStream : public QvStream {
public:
    SparseStream(std::vector<uint8_t> head, uint32_t tailStart, std::vector<uint8_t> tail)
        : head_(std::move(head)), tailStart_(tailStart), tail_(std::move(tail))
    {
    }
    virtual ~SparseStream() = default;

    int32_t open(int32_t) override { return 1; }
    int32_t hold() override { return 1; }
    uint32_t read(void* buffer, uint32_t count) override
    {
        ++reads;
        auto* out = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < count; ++i) out[i] = byteAt(position_++);
        return count;
    }
    uint32_t write(const void*, uint32_t) override { return 0; }
    uint32_t seek(int32_t offset, int32_t whence) override
    {
        ++seeks;
        position_ =
            whence == 0 ? static_cast<uint32_t>(offset) : position_ + static_cast<uint32_t>(offset);
        return position_;
    }
    void release() override {}
    int32_t close() override { return 1; }
    uint32_t size() override { return 0xFFFFFFFF; }
    uint32_t mode() override { return 0; }

    uint32_t reads = 0, seeks = 0;

private:
    uint8_t byteAt(uint32_t at) const
    {
        if (at < head_.size()) return head_[at];
        if (at >= tailStart_ && at - tailStart_ < tail_.size()) return tail_[at - tailStart_];
        return 0;
    }

    std::vector<uint8_t> head_;
    uint32_t tailStart_;
    std::vector<uint8_t> tail_;
    uint32_t position_ = 0;
};

struct EdgeCase {
    const char* name;
    uint32_t stripOffset;
    uint32_t fittingRows;  // rows 0 to fittingRows - 1 end at or below 2^32
};

class RowsAt4GiB : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(RowsAt4GiB, SequentialReadsStopAtTheLastRowBelow2To32)
{
    // 16-byte rows of 8-bit grey, 32 rows in one strip near the end of the 4 GiB range.
    const EdgeCase& c = GetParam();
    constexpr uint32_t width = 16, rows = 32;
    TiffBuilder b(ByteOrder::Little);
    b.longs(tag::ImageWidth, {width}).shorts(tag::ImageLength, {rows});
    b.shorts(tag::BitsPerSample, {8});
    b.rawEntry(tag::StripOffsets, LONG, 1, c.stripOffset);
    b.longs(tag::StripByteCounts, {width * rows});
    const uint32_t held = static_cast<uint32_t>((uint64_t{1} << 32) - c.stripOffset);
    SparseStream stream(b.build(), c.stripOffset, rowBytes(0, held, 0x40));
    TiffFile* tif = openTiff(&stream);
    ASSERT_NE(tif, nullptr);

    std::vector<uint8_t> buffer(width);
    for (uint32_t row = 0; row < c.fittingRows; ++row) {
        ASSERT_EQ(readScanline(tif, buffer.data(), row, 0), 1) << "row " << row;
        EXPECT_EQ(buffer, rowBytes(row, width, 0x40)) << "row " << row;
    }
    // The next row, in order after the last one read: it would reach 2^32, so it fails, and
    // without a read (the stream would wrap to the file's header).
    stream.reads = stream.seeks = 0;
    EXPECT_EQ(readScanline(tif, buffer.data(), c.fittingRows, 0), -1);
    EXPECT_EQ(stream.reads, 0u);
    EXPECT_EQ(stream.seeks, 0u);
    // Sought anew, and the rows after it: the same.
    for (uint32_t row : {c.fittingRows, c.fittingRows + 1, rows - 1})
        EXPECT_EQ(readScanline(tif, buffer.data(), row, 0), -1) << "row " << row;
    EXPECT_EQ(stream.reads, 0u);
    EXPECT_EQ(stream.seeks, 0u);
    // The rows below still read.
    ASSERT_EQ(readScanline(tif, buffer.data(), c.fittingRows - 1, 0), 1);
    EXPECT_EQ(buffer, rowBytes(c.fittingRows - 1, width, 0x40));
    closeTiff(tif);
}

INSTANTIATE_TEST_SUITE_P(
    Strips, RowsAt4GiB,
    ::testing::Values(
        // Row 15 ends exactly at 2^32; row 16 lies wholly beyond it.
        EdgeCase{"LastRowEndsAt2To32", 0xFFFFFF00, 16},
        // Row 14 ends at 0xFFFFFFF8; row 15 has 8 bytes below 2^32 and 8 beyond.
        EdgeCase{"NextRowStraddles2To32", 0xFFFFFF08, 15}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
