#include "data_access.h"

#include <array>

#include "stream_io.h"

namespace {

constexpr uint8_t reversed(unsigned byte)
{
    unsigned r = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (byte & (1u << bit)) r |= 0x80u >> bit;
    return static_cast<uint8_t>(r);
}

constexpr std::array<uint8_t, 256> makeReverseTable()
{
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) table[i] = reversed(i);
    return table;
}

bool checkReadAccess(const TiffFile* tif, int wantTiled) { return isTiled(tif) == wantTiled; }

// A block number is readable when both arrays hold it.
bool hasBlock(const TiffFile* tif, uint32_t number)
{
    const TiffDirectory& d = tif->dir;
    return number < d.nStrips && d.stripOffset != nullptr && d.stripByteCount != nullptr;
}

int64_t readStripBytes(TiffFile* tif, uint32_t number, uint32_t count, void* buffer)
{
    if (!seekTo(tif, tif->dir.stripOffset[number])) return -1;
    if (!readExact(tif, buffer, count)) return -1;
    return count;
}

int64_t readRawBlock(TiffFile* tif, int wantTiled, uint32_t number, void* buffer)
{
    if (!checkReadAccess(tif, wantTiled) || !hasBlock(tif, number)) return -1;
    resetRowCursor(tif);
    return readStripBytes(tif, number, tif->dir.stripByteCount[number], buffer);
}

void startStrip(TiffFile* tif, uint32_t strip)
{
    const TiffDirectory& d = tif->dir;
    tif->curStrip = strip;
    tif->row = static_cast<uint32_t>(uint64_t{strip % d.stripsPerImage} * d.rowsPerStrip);
}

// Seeks to the first byte of row within strip. A row at or beyond 4 GiB is unreachable.
bool seekWithinStrip(TiffFile* tif, uint32_t strip, uint32_t row)
{
    const TiffDirectory& d = tif->dir;
    const uint64_t position =
        uint64_t{d.stripOffset[strip]} + uint64_t{row % d.rowsPerStrip} * tif->scanlineSizeCache;
    return position <= 0xFFFFFFFFu && seekTo(tif, static_cast<uint32_t>(position));
}

bool seekToRow(TiffFile* tif, uint32_t row, uint32_t sample)
{
    const TiffDirectory& d = tif->dir;
    if (row >= d.imageLength) return false;
    uint64_t strip = row / d.rowsPerStrip;
    if (d.planarConfig == 2) {
        if (sample >= d.samplesPerPixel) return false;
        strip += uint64_t{sample} * d.stripsPerImage;
    }
    if (strip >= d.nStrips || !hasBlock(tif, static_cast<uint32_t>(strip))) return false;
    const uint32_t s = static_cast<uint32_t>(strip);

    if (s != tif->curStrip) {
        if (!seekWithinStrip(tif, s, row)) {
            resetRowCursor(tif);
            return false;
        }
        tif->curStrip = s;
        tif->row = row;
        return true;
    }
    if (row < tif->row) {
        if (!seekTo(tif, d.stripOffset[s])) {
            resetRowCursor(tif);
            return false;
        }
        startStrip(tif, s);
    }
    if (row == tif->row) return true;
    if (!seekWithinStrip(tif, s, row)) {
        resetRowCursor(tif);
        return false;
    }
    tif->row = row;
    return true;
}

}  // namespace

// Declared extern in the header, so this constexpr definition has external linkage.
constexpr std::array<uint8_t, 256> bitReverseTable = makeReverseTable();
static_assert(bitReverseTable[0x01] == 0x80 && bitReverseTable[0x02] == 0x40 &&
              bitReverseTable[0x03] == 0xC0 && bitReverseTable[0x0F] == 0xF0 &&
              bitReverseTable[0xFF] == 0xFF);

int readScanline(TiffFile* tif, void* buffer, uint32_t row, uint32_t sample)
{
    if (!checkReadAccess(tif, 0)) return -1;
    if (!seekToRow(tif, row, sample)) return -1;
    const uint32_t size = tif->scanlineSizeCache;
    const bool complete = readExact(tif, buffer, size);
    const TiffDirectory& d = tif->dir;
    if (d.bitsPerSample == 1 && d.fillOrder != tif->hostFillOrder)
        reverseBits(static_cast<uint8_t*>(buffer), static_cast<int32_t>(size));
    if (!complete) {
        // The stream stands somewhere inside the row: the cursor no longer says where.
        resetRowCursor(tif);
        return -1;
    }
    tif->row += 1;
    return 1;
}

int64_t readRawStrip(TiffFile* tif, uint32_t strip, void* buffer)
{
    return readRawBlock(tif, 0, strip, buffer);
}

int64_t readRawTile(TiffFile* tif, uint32_t tile, void* buffer)
{
    return readRawBlock(tif, 1, tile, buffer);
}

int reverseBits(uint8_t* buffer, int32_t length)
{
    for (int32_t i = 0; i < length; ++i) buffer[i] = bitReverseTable[buffer[i]];
    return 1;
}
