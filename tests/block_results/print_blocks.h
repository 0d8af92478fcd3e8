// The per-block results both block-result programs print, the Microsoft-mode one through
// qvdecode.dll and the native one through decode/'s C++ functions: for every page of a file,
// every strip or tile decoded, one line each with its status, the rows complete, a CRC-32 of
// those rows, and whether a Deflate checksum did not match. Plain C++ over the kit's headers,
// compiled in both modes.
#ifndef TESTS_BLOCK_RESULTS_PRINT_BLOCKS_H
#define TESTS_BLOCK_RESULTS_PRINT_BLOCKS_H

#include "kit/example/page_layout.h"
#include "tests/block_results/crc32.h"

#if __has_include(<stdio.h>)
#include <stdio.h>
#else
extern "C" int __cdecl printf(const char* format, ...);  // Microsoft mode without an SDK
#endif

inline const char* blockStatusName(uint32_t status)
{
    switch (status) {
    case QVD_COMPLETE: return "complete";
    case QVD_TRUNCATED: return "truncated";
    case QVD_CORRUPT: return "corrupt";
    case QVD_UNSUPPORTED: return "unsupported";
    }
    return "?";
}

// Decodes every block of the reader's current page with decode and prints a line for each,
// naming the file by its number.
inline void printPageBlocks(QvImageReader* reader, bool bigEndian, int file, int32_t page,
                            QvdDecodeBlockFunction decode)
{
    PageLayout layout;
    if (!readPageLayout(reader, bigEndian, &layout)) {
        printf("file %d page %d: no blocks to decode\n", file, page);
        return;
    }
    const size_t outBytes = layout.blockRowBytes * layout.blockLength;
    uint8_t* out = new uint8_t[outBytes != 0 ? outBytes : 1];
    uint8_t* in = nullptr;
    uint32_t inSize = 0;
    reader->hold();
    for (uint32_t b = 0; b < layout.blocks; ++b) {
        const uint32_t bytes = layout.byteCounts[b];
        if (bytes > inSize) {
            delete[] in;
            in = new uint8_t[bytes];
            inSize = bytes;
        }
        if (reader->readRawBlock(b, in) != 1) {
            printf("file %d page %d block %u: not read\n", file, page, b);
            continue;
        }
        QvdResult r = {};
        r.size = sizeof r;
        const uint32_t status =
            decode(&layout.format, in, bytes, out, layout.blockRowBytes, layout.blockLength, &r);
        const uint32_t rows =
            r.rowsComplete < layout.blockLength ? r.rowsComplete : layout.blockLength;
        const uint32_t crc =
            status == QVD_UNSUPPORTED ? 0 : crc32Of(out, layout.blockRowBytes * rows);
        printf("file %d page %d block %u: %s, %u rows, %u bad, crc %08x%s\n", file, page, b,
               blockStatusName(status), rows, r.badRows, crc,
               r.checksumMismatch ? ", checksum wrong" : "");
    }
    reader->release();
    delete[] in;
    delete[] out;
}

// Every page of an open reader, from the first.
inline void printFileBlocks(QvImageReader* reader, bool bigEndian, int file,
                            QvdDecodeBlockFunction decode)
{
    int32_t page = reader->stepPages(0);
    printPageBlocks(reader, bigEndian, file, page, decode);
    for (int32_t next; (next = reader->stepPages(1)) != page && next != 0; page = next)
        printPageBlocks(reader, bigEndian, file, next, decode);
}

#endif
