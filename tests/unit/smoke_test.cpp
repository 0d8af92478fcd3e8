/*
 * Builds a small one-strip grey image in memory, once per byte order, then opens it and reads a
 * row back.
 */
#include <gtest/gtest.h>

#include "support/memory_stream.h"
#include "support/tiff_builder.h"
#include "tiff/tiff.h"

TEST(Smoke, OpensBuiltFile)
{
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        TiffBuilder b(order);
        b.shorts(tag::ImageWidth, {20})
            .shorts(tag::ImageLength, {30})
            .shorts(tag::BitsPerSample, {8});
        // 20 x 30 pixels at one byte each fill the strip: 600 bytes.
        b.strips({std::vector<uint8_t>(600, 7)});
        MemoryStream s(b.build());
        TiffFile* tif = openTiff(&s);
        ASSERT_NE(tif, nullptr);
        EXPECT_EQ(tif->dir.imageWidth, 20u);
        EXPECT_EQ(tif->dir.nStrips, 1u);
        EXPECT_EQ(tif->scanlineSizeCache, 20u);
        std::vector<uint8_t> row(20);
        // Rows count from 0, so 29 is the last, bytes 580 to 599.
        EXPECT_EQ(readScanline(tif, row.data(), 29, 0), 1);
        EXPECT_EQ(row[0], 7);
        closeTiff(tif);
    }
}
