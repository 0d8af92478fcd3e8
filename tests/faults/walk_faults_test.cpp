// Stream faults in the walk along the directory chain, at the core: a walk that skips a
// directory's entries with a seek from the current position must notice when that seek does
// not arrive, or it reads the next-directory offset from inside the entries and may land on a
// directory the chain does not hold.
#include <gtest/gtest.h>

#include "support/memory_stream.h"
#include "support/tiff_builder.h"
#include "tiff/tiff.h"

namespace {

// Page k is 4 + k pixels wide, 2 rows of 8-bit grey; the first entry of the given directory
// has the tag `firstTag` (outside the table, so it is dropped).
void page(TiffBuilder& b, uint32_t width, uint16_t firstTag)
{
    if (firstTag != 0) b.rawEntry(firstTag, 0, 0, 0u);
    b.longs(tag::NewSubfileType, {2}).longs(tag::ImageWidth, {width}).longs(tag::ImageLength, {2});
    b.shorts(tag::BitsPerSample, {8}).strips({std::vector<uint8_t>(2 * width, 7)});
}

// Pages 0, 1, 2 in a chain, and a directory outside it (99 pixels wide) whose offset, read as
// a little-endian number, is what the first 4 bytes of directory 1's entries hold: its tag,
// then type 0.
void decoyLayout(TiffBuilder& b, uint16_t decoyTag)
{
    page(b, 4, 0);
    page(b.directory(), 5, decoyTag);
    page(b.directory(), 6, 0);
    b.nextOffset(0);
    page(b.directory(), 99, 0);
}

TEST(WalkFaults, ASkipThatDoesNotArriveFailsTheWalk)
{
    // The decoy's offset does not depend on the tag's value: lay out once to learn it.
    TiffBuilder probe(ByteOrder::Little);
    decoyLayout(probe, 0x1234);
    (void)probe.build();
    const uint32_t decoy = probe.directoryOffset(3);
    ASSERT_LT(decoy, 0x10000u);
    TiffBuilder b(ByteOrder::Little);
    decoyLayout(b, static_cast<uint16_t>(decoy));
    const std::vector<uint8_t> bytes = b.build();
    ASSERT_EQ(b.directoryOffset(3), decoy);

    MemoryStream stream(bytes);
    TiffFile* tif = openTiff(&stream);
    ASSERT_NE(tif, nullptr);
    // Only directory 0 has been read, so reaching directory 2 walks over directory 1: a seek to
    // it, its entry count, the skip over its entries (call 2), the next offset.
    stream.clearCalls();
    stream.failCall(2);
    const int reached = setDirectory(tif, 2);
    ASSERT_GE(stream.calls().size(), 3u) << stream.callLog();
    ASSERT_EQ(stream.calls()[2].kind, StreamCall::Seek) << stream.callLog();
    uint32_t width = 0;
    (void)getField(tif, tag::ImageWidth, &width);
    EXPECT_EQ(reached, 0) << "the walk landed on a directory " << width << " wide:\n"
                          << stream.callLog();
    EXPECT_NE(width, 99u);

    // With the stream good again, the chain is the file's own.
    stream.failCall(SIZE_MAX);
    ASSERT_EQ(setDirectory(tif, 2), 1);
    ASSERT_EQ(getField(tif, tag::ImageWidth, &width), 1);
    EXPECT_EQ(width, 6u);
    EXPECT_EQ(setDirectory(tif, 3), 0);
    closeTiff(tif);
}

}  // namespace
