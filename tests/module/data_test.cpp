// Image data through the module: uncompressed rows and the stored bytes of strips and tiles.
#include "module_fixture.h"

namespace {

// Builds small TIFF files in memory, opens them with openReader and compares what readRow and
// readRawBlock deliver with the bytes that went in. Buffers are mostly preset to 0xEE, so a byte
// left unwritten, or written on a refused read, shows up. The stream behind the reader logs its
// calls and can be told to fail or to end early, which lets the tests check hold and release, seek
// order and short reads. The DataReads tests run once per byte order; the others use one fixed
// file.
std::vector<uint8_t> filled(size_t n, uint8_t first)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
    return v;
}

// 5 x 4 8-bit rows in two strips of 2 rows; row r holds bytes 10 r, 10 r + 1, ...
struct StrippedRows {
    std::vector<uint8_t> file;
    std::vector<std::vector<uint8_t>> rows;
    uint32_t strip1 = 0;  // file offset of the second strip
};

StrippedRows strippedRows(ByteOrder order)
{
    StrippedRows s;
    for (uint8_t r = 0; r < 4; ++r) s.rows.push_back(filled(5, static_cast<uint8_t>(10 * r)));
    // Each strip is two rows joined without padding: strip 0 holds 0..4 then 10..14, strip 1 holds
    // 20..24 then 30..34, 10 bytes each.
    std::vector<uint8_t> first(s.rows[0]), second(s.rows[2]);
    first.insert(first.end(), s.rows[1].begin(), s.rows[1].end());
    second.insert(second.end(), s.rows[3].begin(), s.rows[3].end());
    TiffBuilder b(order);
    b.longs(tag::ImageWidth, {5}).longs(tag::ImageLength, {4}).shorts(tag::BitsPerSample, {8});
    b.longs(tag::RowsPerStrip, {2}).strips({first, second});
    s.file = b.build();
    s.strip1 = b.blockOffset(0, 1);
    return s;
}

// 32 x 16 in two 16 x 16 tiles, stored as 40 and 24 bytes of PackBits data.
struct TiledBlocks {
    std::vector<uint8_t> file;
    std::vector<std::vector<uint8_t>> tiles;
};

TiledBlocks tiledBlocks(ByteOrder order)
{
    TiledBlocks t;
    // The sizes differ, so a reader that takes the byte count of the wrong tile is noticed. The
    // bytes are a plain counting pattern, 1..40 and 101..124, and are compared as stored, without
    // decoding.
    t.tiles = {filled(40, 1), filled(24, 101)};
    TiffBuilder b(order);
    b.longs(tag::ImageWidth, {32}).longs(tag::ImageLength, {16}).shorts(tag::BitsPerSample, {8});
    b.shorts(tag::Compression, {32773});
    b.longs(tag::TileWidth, {16}).longs(tag::TileLength, {16}).tiles(t.tiles);
    t.file = b.build();
    return t;
}

bool anyHoldOrRelease(const MemoryStream& s)
{
    return s.count(StreamCall::Hold) != 0 || s.count(StreamCall::Release) != 0;
}

}  // namespace

class DataReads : public ModuleTest, public ::testing::WithParamInterface<ByteOrder> {};

TEST_P(DataReads, RowsOfAStrippedImage)
{
    const StrippedRows s = strippedRows(GetParam());
    ReaderOver r = openReader(s.file);
    ASSERT_EQ(r->hold(), 1);
    // Row 1 comes again after row 3, so a read must also work when it goes back to an earlier
    // strip.
    for (uint32_t row : {0u, 1u, 2u, 3u, 1u}) {
        std::vector<uint8_t> buffer(5, 0xEE);
        ASSERT_EQ(r->readRow(row, buffer.data()), 1) << row;
        EXPECT_EQ(buffer, s.rows[row]) << row;
    }
    std::vector<uint8_t> buffer(5, 0xEE);
    // The image has rows 0 to 3, so row 4 is the first one out of range.
    EXPECT_EQ(r->readRow(4, buffer.data()), 0);
    r->release();
    EXPECT_TRUE(bracketed(*r.stream));
    // The reads themselves neither hold nor release.
    EXPECT_EQ(r.stream->count(StreamCall::Hold), 1u);
    EXPECT_EQ(r.stream->count(StreamCall::Release), 1u);
}

TEST_P(DataReads, RawBlockOfAStrippedImageIsAStrip)
{
    const StrippedRows s = strippedRows(GetParam());
    ReaderOver r = openReader(s.file);
    // Strip 1 is read before strip 0 to show that blocks need no particular order.
    for (uint32_t strip : {1u, 0u}) {
        std::vector<uint8_t> buffer(10, 0xEE);
        ASSERT_EQ(r->readRawBlock(strip, buffer.data()), 1) << strip;
        // Strip n covers rows 2n and 2n + 1; for strip 1 that is rows 2 and 3.
        std::vector<uint8_t> expected(s.rows[2 * strip]);
        expected.insert(expected.end(), s.rows[2 * strip + 1].begin(), s.rows[2 * strip + 1].end());
        EXPECT_EQ(buffer, expected) << strip;
    }
    std::vector<uint8_t> buffer(10, 0xEE);
    EXPECT_EQ(r->readRawBlock(2, buffer.data()), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(10, 0xEE));
    EXPECT_FALSE(anyHoldOrRelease(*r.stream)) << r.stream->callLog();
}

TEST_P(DataReads, RawBlockOfATiledImageIsATile)
{
    const TiledBlocks t = tiledBlocks(GetParam());
    ReaderOver r = openReader(t.file);
    for (uint32_t tile : {0u, 1u}) {
        // The buffer has the stored size, 40 or 24 bytes, not the 256 bytes of a decoded 16 x 16
        // tile.
        std::vector<uint8_t> buffer(t.tiles[tile].size(), 0xEE);
        ASSERT_EQ(r->readRawBlock(tile, buffer.data()), 1) << tile;
        EXPECT_EQ(buffer, t.tiles[tile]) << tile;
    }
    // This buffer serves both refused calls below, so one comparison at the end shows that neither
    // wrote to it.
    std::vector<uint8_t> buffer(64, 0xEE);
    EXPECT_EQ(r->readRawBlock(2, buffer.data()), 0);
    // Rows are read from strips only.
    EXPECT_EQ(r->readRow(0, buffer.data()), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xEE));
    EXPECT_FALSE(anyHoldOrRelease(*r.stream)) << r.stream->callLog();
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, DataReads,
                         ::testing::Values(ByteOrder::Little, ByteOrder::Big),
                         [](const auto& info) {
                             return std::string(info.param == ByteOrder::Little ? "II" : "MM");
                         });

using DataReadPlanes = ModuleTest;

TEST_F(DataReadPlanes, RowsOfSeparatePlanesComeFromTheFirstPlane)
{
    // 3 x 2 RGB with PlanarConfiguration 2: one strip per plane, red, green, blue.
    const std::vector<std::vector<uint8_t>> planes{filled(6, 10), filled(6, 40), filled(6, 70)};
    TiffBuilder b;
    b.longs(tag::ImageWidth, {3}).longs(tag::ImageLength, {2});
    b.shorts(tag::BitsPerSample, {8, 8, 8}).shorts(tag::PhotometricInterpretation, {2});
    b.shorts(tag::SamplesPerPixel, {3}).shorts(tag::PlanarConfiguration, {2});
    b.strips(planes);
    ReaderOver r = openReader(b.build());
    for (uint32_t row : {0u, 1u}) {
        std::vector<uint8_t> buffer(3, 0xEE);
        ASSERT_EQ(r->readRow(row, buffer.data()), 1) << row;
        // Plane 0 holds 10..15, so row 0 is 10, 11, 12 and row 1 is 13, 14, 15. A row is 3 bytes,
        // one sample per pixel, not the 9 of interleaved RGB.
        EXPECT_EQ(buffer, std::vector<uint8_t>(planes[0].begin() + 3 * row,
                                               planes[0].begin() + 3 * row + 3))
            << row;
    }
}

using DataReadFailures = ModuleTest;

TEST_F(DataReadFailures, EmptyStripIsASuccess)
{
    TiffBuilder b;
    b.longs(tag::ImageWidth, {5}).longs(tag::ImageLength, {4}).shorts(tag::BitsPerSample, {8});
    b.shorts(tag::Compression, {32773}).longs(tag::RowsPerStrip, {2});
    b.strips({filled(6, 1), {}});
    ReaderOver r = openReader(b.build());
    std::vector<uint8_t> buffer(8, 0xEE);
    // A block with a byte count of zero still exists, so the result is 1 although nothing is
    // copied; only an index out of range or a failed read gives 0.
    EXPECT_EQ(r->readRawBlock(1, buffer.data()), 1);
    EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0xEE));
}

TEST_F(DataReadFailures, ShortReadsGiveZero)
{
    const StrippedRows s = strippedRows(ByteOrder::Little);
    ReaderOver r = openReader(s.file);
    // Row 2 takes bytes 0 to 4 of strip 1 and stays whole. Row 3 takes bytes 5 to 9 and keeps two
    // of its five.
    r.stream->endReadsAt(s.strip1 + 7);  // row 3 is cut short, strip 1 too
    std::vector<uint8_t> buffer(10);
    EXPECT_EQ(r->readRow(2, buffer.data()), 1);
    EXPECT_EQ(r->readRow(3, buffer.data()), 0);
    EXPECT_EQ(r->readRawBlock(1, buffer.data()), 0);
    // Strip 0 lies before the cut, and the failed reads must not keep it from being read.
    EXPECT_EQ(r->readRawBlock(0, buffer.data()), 1);
}

TEST_F(DataReadFailures, FailingSeekGivesZero)
{
    const TiledBlocks t = tiledBlocks(ByteOrder::Big);
    ReaderOver r = openReader(t.file);
    std::vector<uint8_t> buffer(40, 0xEE);
    r.stream->failCall(0);
    EXPECT_EQ(r->readRawBlock(0, buffer.data()), 0);
    ASSERT_FALSE(r.stream->calls().empty());
    EXPECT_EQ(r.stream->calls()[0].kind, StreamCall::Seek) << r.stream->callLog();
    // After a failed seek the stream position is unknown, so no read may follow.
    EXPECT_EQ(r.stream->count(StreamCall::Read), 0u) << r.stream->callLog();
    // The next read seeks again and succeeds.
    EXPECT_EQ(r->readRawBlock(0, buffer.data()), 1);
    EXPECT_EQ(buffer, t.tiles[0]);
}
