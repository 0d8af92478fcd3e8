// The current page decoded through qvdecode.dll and written as a PNM picture: bilevel as P4
// (PBM's 1 is black), grey as P5 and RGB as P6 at 8 or 16 bits (maxval 255 or 65535), palette
// images as P6 through their colormap. Strips and tiles, samples contiguous (one plane). Include
// <windows.h> and <stdio.h> (or kit_windows.h) first.
#ifndef KIT_PAGE_PICTURE_H
#define KIT_PAGE_PICTURE_H

#include "page_layout.h"

enum PictureKind { NOT_SHOWN, BILEVEL, GREY, RGB, PALETTE };

inline PictureKind pictureKind(const PageLayout& l)
{
    const uint32_t WHITE_IS_ZERO = 0, BLACK_IS_ZERO = 1, RGB_COLOUR = 2, PALETTE_COLOUR = 3;
    const bool grey = l.photometric == WHITE_IS_ZERO || l.photometric == BLACK_IS_ZERO;
    const bool whole = l.bits == 8 || l.bits == 16;
    if (l.planar && l.samples > 1) return NOT_SHOWN;
    if (grey && l.samples == 1 && l.bits == 1) return BILEVEL;
    if (grey && l.samples == 1 && whole) return GREY;
    if (l.photometric == RGB_COLOUR && l.samples >= 3 && whole)
        return RGB;  // extra samples dropped
    if (l.photometric == PALETTE_COLOUR && l.samples == 1 && l.bits <= 8 && 8 % l.bits == 0)
        return PALETTE;
    return NOT_SHOWN;
}

// Decodes every block of the page into picture (rows of pictureRowBytes, as stored), and prints
// a line for each block whose rows inside the page did not all decode.
inline void decodePage(QvImageReader* reader, const PageLayout& l, QvdDecodeBlockFunction decode,
                       uint8_t* picture, size_t pictureRowBytes)
{
    uint8_t* block = new uint8_t[l.blockRowBytes * l.blockLength];
    uint8_t* stored = nullptr;
    uint32_t storedSize = 0;
    reader->hold();
    for (uint32_t b = 0; b < l.blocks; ++b) {  // one plane: blocks across, then down
        const uint32_t top = b / l.across * l.blockLength;
        const size_t left = size_t(b % l.across) * l.blockRowBytes;
        const uint32_t rows = l.length - top < l.blockLength ? l.length - top : l.blockLength;
        const size_t bytes =
            pictureRowBytes - left < l.blockRowBytes ? pictureRowBytes - left : l.blockRowBytes;
        const uint32_t count = l.byteCounts[b];
        if (count > storedSize) {
            delete[] stored;
            stored = new uint8_t[count];
            storedSize = count;
        }
        QvdResult r = {};
        r.size = sizeof r;
        if (reader->readRawBlock(b, stored) != 1) {
            printf("  block %u: not read\n", b);
            continue;
        }
        decode(&l.format, stored, count, block, l.blockRowBytes, l.blockLength, &r);
        const uint32_t good = r.rowsComplete < rows ? r.rowsComplete : rows;
        if (good < rows || r.status == QVD_UNSUPPORTED)
            printf("  block %u: %u of %u rows (%s)\n", b, r.status == QVD_UNSUPPORTED ? 0 : good,
                   rows, r.reason ? r.reason : "the data ends early");
        for (uint32_t y = 0; y < good && r.status != QVD_UNSUPPORTED; ++y)
            for (size_t i = 0; i < bytes; ++i)
                picture[(top + y) * pictureRowBytes + left + i] = block[y * l.blockRowBytes + i];
    }
    reader->release();
    delete[] stored;
    delete[] block;
}

// Sample i of a row of 8- or 16-bit samples, 16-bit ones in the file's byte order.
inline uint32_t sampleAt(const uint8_t* row, size_t i, uint32_t bits, bool bigEndian)
{
    if (bits == 8) return row[i];
    return bigEndian ? uint32_t(row[2 * i]) << 8 | row[2 * i + 1]
                     : uint32_t(row[2 * i + 1]) << 8 | row[2 * i];
}

// Appends a sample to a PNM row: one byte at maxval 255, two (high first) at 65535.
inline size_t putSample(uint8_t* out, size_t at, uint32_t value, uint32_t bits)
{
    if (bits == 16) out[at++] = uint8_t(value >> 8);
    out[at++] = uint8_t(value);
    return at;
}

// One stored row as a PNM row into out; returns its bytes.
inline size_t pnmRow(const PageLayout& l, PictureKind kind, const uint8_t* row,
                     const uint16_t* colormap, uint8_t* out)
{
    const bool big = l.format.bigEndian != 0;
    const uint32_t max = l.bits == 16 ? 65535 : 255;
    size_t n = 0;
    if (kind == BILEVEL) {  // WhiteIsZero is PBM's own sense: 1 black
        for (; n < (l.width + 7) / 8; ++n) out[n] = l.photometric == 1 ? uint8_t(~row[n]) : row[n];
        return n;
    }
    for (uint32_t x = 0; x < l.width; ++x) {
        if (kind == GREY) {
            const uint32_t v = sampleAt(row, x, l.bits, big);
            n = putSample(out, n, l.photometric == 0 ? max - v : v, l.bits);
        } else if (kind == RGB) {
            for (uint32_t c = 0; c < 3; ++c)
                n = putSample(out, n, sampleAt(row, size_t(x) * l.samples + c, l.bits, big),
                              l.bits);
        } else {  // PALETTE: the index's bits from the high end of its byte
            const uint32_t perByte = 8 / l.bits, entries = 1u << l.bits;
            const uint32_t shift = 8 - l.bits * (x % perByte + 1);
            const uint32_t index = (row[x / perByte] >> shift) & (entries - 1);
            for (uint32_t c = 0; c < 3; ++c) out[n++] = uint8_t(colormap[c * entries + index] >> 8);
        }
    }
    return n;
}

// Writes the page to out as PNM; null when written, else why not.
inline const char* writePagePicture(QvImageReader* reader, bool bigEndian,
                                    QvdDecodeBlockFunction decode, HANDLE out)
{
    PageLayout l;
    if (!readPageLayout(reader, bigEndian, &l)) return "the page has no blocks to decode";
    const PictureKind kind = pictureKind(l);
    if (kind == NOT_SHOWN)
        return "the example does not show this layout (separate planes, or these samples)";
    const uint32_t COLOR_MAP = 320;
    QvInfoSlot map = {};
    if (kind == PALETTE && (reader->getInfo(COLOR_MAP, &map) != 1 || map.pointer == nullptr))
        return "the palette image has no colormap";
    const size_t rowBytes = (size_t(l.width) * l.samples * l.bits + 7) / 8;
    uint8_t* picture = new uint8_t[rowBytes * l.length]();
    decodePage(reader, l, decode, picture, rowBytes);

    char header[64];
    const char kindLetter = kind == BILEVEL ? '4' : kind == GREY ? '5' : '6';
    const int headerBytes = kind == BILEVEL
                                ? sprintf(header, "P4\n%u %u\n", l.width, l.length)
                                : sprintf(header, "P%c\n%u %u\n%u\n", kindLetter, l.width, l.length,
                                          kind == PALETTE || l.bits == 8 ? 255u : 65535u);
    DWORD done = 0;
    bool written = WriteFile(out, header, DWORD(headerBytes), &done, nullptr) != 0;
    uint8_t* row = new uint8_t[size_t(l.width) * 6 + 8];
    for (uint32_t y = 0; y < l.length && written; ++y) {
        const size_t n =
            pnmRow(l, kind, picture + y * rowBytes, static_cast<const uint16_t*>(map.pointer), row);
        written = WriteFile(out, row, DWORD(n), &done, nullptr) != 0 && done == n;
    }
    delete[] row;
    delete[] picture;
    return written ? nullptr : "the picture could not be written";
}

#endif
