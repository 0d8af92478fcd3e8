// The files the benchmarks read, built in memory with the project's TiffBuilder.
#ifndef BENCH_BENCH_FILES_H
#define BENCH_BENCH_FILES_H

#include <cstdint>
#include <vector>

#include "support/tiff_builder.h"

// An image and where each of its blocks (strips or tiles) lies in the file.
struct ImageFile {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> blockOffsets;
    uint32_t blockBytes = 0;  // every block has this size
    uint32_t rowBytes = 0;    // stripped images: the size of one row
    uint32_t rows = 0;
    uint64_t imageBytes = 0;  // all blocks together
};

// About 100 MiB of uncompressed 8-bit gray in strips of 64 KiB: rows of rowBytes bytes
// (64, 1024 or 16384), 1600 strips. Built once per row size.
const ImageFile& stripImage(uint32_t rowBytes);

// The same amount of image as 10240 x 10240 in tiles of 256 x 256 (64 KiB each, 1600 tiles).
const ImageFile& tileImage();

// A typical single-page scan with about 20 tags: 640 x 480 RGB in 30 strips, with texts,
// resolutions and out-of-line arrays. palette: 8-bit palette colour with a ColorMap instead.
const std::vector<uint8_t>& typicalFile(ByteOrder order, bool palette = false);

// pages small fax pages (NewSubfileType 2, CCITT G4, 8 tags each); with reducedLast a
// reduced-resolution image (NewSubfileType 1) follows as the last directory.
const std::vector<uint8_t>& pagesFile(uint32_t pages, bool reducedLast = false);

#endif
