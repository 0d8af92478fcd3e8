// Helpers of the fax tests: bilevel pictures as packed rows (1 = black, first pixel in the
// high bit, rows padded to a byte, the decoders' layout), read from PNG files or drawn, the
// bytes of a file, the first strip of a small TIFF file, and bit strings written by hand.
#ifndef TESTS_DECODE_FAX_TEST_SUPPORT_H
#define TESTS_DECODE_FAX_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "decode/decoders.h"

struct Bilevel {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bits;  // height rows of rowBytes()

    Bilevel() = default;
    Bilevel(uint32_t w, uint32_t h) : width(w), height(h), bits(size_t{rowBytes()} * h) {}
    uint32_t rowBytes() const { return (width + 7) / 8; }
    bool black(uint32_t x, uint32_t y) const
    {
        return bits[size_t{y} * rowBytes() + x / 8] >> (7 - x % 8) & 1;
    }
    void set(uint32_t x, uint32_t y, bool black);
    // Black where pixel is white and back (the padding bits stay 0).
    Bilevel inverted() const;
    const uint8_t* row(uint32_t y) const { return bits.data() + size_t{y} * rowBytes(); }
};

// A picture from a row of characters, '#' or 'X' black and anything else white.
Bilevel fromText(const std::vector<std::string>& rows);
// A PNG file, black where the grey level is below the middle; empty when it cannot be read.
Bilevel readPng(const std::string& path);

std::vector<uint8_t> readFile(const std::string& path);

// The first strip of a TIFF file's first image, with the tags a fax decoder needs.
struct TiffStrip {
    uint32_t width = 0, length = 0, compression = 0, photometric = 0, group3Options = 0,
             group4Options = 0, fillOrder = 1;
    std::vector<uint8_t> data;
};
bool readFirstStrip(const std::vector<uint8_t>& file, TiffStrip& strip);

// Bytes from a string of '0' and '1' (spaces, '|' and '.' ignored), first bit in the high
// bit, the last byte padded with 0 bits.
std::vector<uint8_t> bitBytes(const std::string& bits);

// decodeFax into a picture of the given height (the output's rows); the result beside it.
struct Decoded {
    qvdecode::DecodeResult result;
    Bilevel picture;
};
Decoded decodeInto(const qvdecode::FaxFormat& format, const std::vector<uint8_t>& data,
                   uint32_t height);

// "" when the rows [0, rows) of a and b hold the same pixels; else the first difference.
std::string firstDifference(const Bilevel& a, const Bilevel& b, uint32_t rows);

#endif
