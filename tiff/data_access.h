// Reading image data: uncompressed rows through the row cursor, and the stored bytes of
// strips and tiles. Buffers are the caller's and sized by the caller; nothing is allocated.
#ifndef TIFF_DATA_ACCESS_H
#define TIFF_DATA_ACCESS_H

#include <array>
#include <cstdint>

#include "stream_io.h"
#include "tiff_file.h"

// readScanline for every row but the next of a run whose bits stay as stored, kept out of line
// so that the sequential path stays short: the checks and the seek of a row that does not
// continue the cursor's run, the read, and the bit reversal.
[[nodiscard]] int readRowOutOfRun(TiffFile* tif, void* buffer, uint32_t row, uint32_t sample);

// One row of a stripped image into buffer (scanlineSizeCache bytes). Bilevel rows stored least
// significant bit first are bit-reversed. 1 success, -1 failure. Rows read in order within a
// strip cost no seek, and no check beyond the cursor's: the checks were made when the run
// began. A row any byte of which lies at 4 GiB or beyond fails, with nothing read. A failed or
// short read leaves the cursor reset, so the next read seeks.
[[nodiscard]] inline int readScanline(TiffFile* tif, void* buffer, uint32_t row, uint32_t sample)
{
    if (row != tif->row || row >= tif->rowLimit || sample != tif->rowSample || tif->rowsReversed)
        return readRowOutOfRun(tif, buffer, row, sample);
    // Only tif is kept across the stream's call (the size is read again after it), so that the
    // path saves one register, not four.
    if (tif->stream->read(buffer, tif->scanlineSizeCache) != tif->scanlineSizeCache) {
        // The stream stands somewhere inside the row: the cursor no longer says where.
        resetRowCursor(tif);
        return -1;
    }
    tif->row += 1;
    return 1;
}

// The stored bytes of one strip or tile, unchanged, into buffer (stripByteCount[number]
// bytes). The byte count, or -1. The row cursor is reset, since the stream has moved.
[[nodiscard]] int64_t readRawStrip(TiffFile* tif, uint32_t strip, void* buffer);
[[nodiscard]] int64_t readRawTile(TiffFile* tif, uint32_t tile, void* buffer);

// Reverses the bit order of each of the first length bytes, in place. Always 1.
int reverseBits(uint8_t* buffer, int32_t length);

// Entry i is byte i with its eight bits in reverse order.
extern const std::array<uint8_t, 256> bitReverseTable;

#endif
