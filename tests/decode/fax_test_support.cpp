/*
 * Builds, loads and compares the pictures and byte strings that the fax tests work on. Pictures
 * drawn from text, read from PNG or inverted all pass through Bilevel::set, so they share one bit
 * layout; decodeInto gives decodeFax a buffer of the same layout, and firstDifference can then
 * compare the two pixel by pixel. Input that cannot be read comes back as an empty picture, an
 * empty vector or false, not as an exception. The stb_image implementation is compiled here, which
 * only one source file of a program may do.
 */
#include "fax_test_support.h"

#include <fstream>
#include <iterator>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

// x and y are not checked and must lie inside the picture. For x = 10 the byte is number 1 of the
// row and the mask 0x80 >> 2 = 0x20; the other seven pixels of that byte keep their values.
void Bilevel::set(uint32_t x, uint32_t y, bool black)
{
    uint8_t& byte = bits[size_t{y} * rowBytes() + x / 8];
    const uint8_t mask = uint8_t(0x80u >> (x % 8));
    byte = black ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
}

Bilevel Bilevel::inverted() const
{
    // Going pixel by pixel matters: flipping whole bytes would also set the padding past width,
    // and a comparison of bits would then differ for equal pictures.
    Bilevel out(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) out.set(x, y, !black(x, y));
    return out;
}

Bilevel fromText(const std::vector<std::string>& rows)
{
    // The first row sets the width. Later rows that are shorter stay white on the right, longer
    // ones are cut, and no rows at all give a 0 by 0 picture.
    Bilevel out(rows.empty() ? 0 : uint32_t(rows[0].size()), uint32_t(rows.size()));
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width && x < rows[y].size(); ++x)
            out.set(x, y, rows[y][x] == '#' || rows[y][x] == 'X');
    return out;
}

Bilevel readPng(const std::string& path)
{
    int w = 0, h = 0, channels = 0;
    // The final 1 asks for one grey byte per pixel whatever the file holds, which the index y * w
    // + x relies on; channels receives the file's own count and is not used.
    unsigned char* grey = stbi_load(path.c_str(), &w, &h, &channels, 1);
    if (grey == nullptr) return {};
    Bilevel out{uint32_t(w), uint32_t(h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.set(uint32_t(x), uint32_t(y), grey[size_t(y) * w + x] < 128);
    stbi_image_free(grey);
    return out;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// u16 and u32 do not check bounds, so has must cover the bytes first. It subtracts instead of
// adding at + n, which could wrap round for large values.
struct FileOrder {
    const std::vector<uint8_t>& f;
    bool big;
    bool has(size_t at, size_t n) const { return at <= f.size() && n <= f.size() - at; }
    uint32_t u16(size_t at) const { return big ? f[at] << 8 | f[at + 1] : f[at] | f[at + 1] << 8; }
    uint32_t u32(size_t at) const
    {
        return big ? uint32_t(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3]
                   : uint32_t(f[at + 3]) << 24 | f[at + 2] << 16 | f[at + 1] << 8 | f[at];
    }
};

}  // namespace

bool readFirstStrip(const std::vector<uint8_t>& file, TiffStrip& strip)
{
    // Eight bytes are enough for the byte order mark and the directory offset read at 4.
    if (file.size() < 8 || (file[0] != 'I' && file[0] != 'M')) return false;
    const FileOrder r{file, file[0] == 'M'};
    const size_t ifd = r.u32(4);
    if (!r.has(ifd, 2)) return false;
    const uint32_t entries = r.u16(ifd);
    uint32_t offset = 0, count = 0;
    for (uint32_t k = 0; k < entries; ++k) {
        // Entries of 12 bytes follow the 2-byte count, so entry 2 starts at ifd + 26; within one,
        // the tag is at 0, the type at 2, the count at 4 and the value at 8.
        const size_t e = ifd + 2 + size_t{k} * 12;
        if (!r.has(e, 12)) return false;
        const uint32_t tag = r.u16(e), type = r.u16(e + 2), n = r.u32(e + 4);
        // The first value, held in the entry (SHORT left-justified); longer arrays point away.
        uint32_t value = type == 3 ? r.u16(e + 8) : r.u32(e + 8);
        if (n > 1 && (tag == 273 || tag == 279)) {
            const size_t at = r.u32(e + 8);
            if (!r.has(at, 4)) return false;
            value = type == 3 ? r.u16(at) : r.u32(at);
        }
        // Offset and count wait in locals because the copy needs both. A field whose tag is absent
        // keeps what the caller had in strip.
        switch (tag) {
        case 256: strip.width = value; break;
        case 257: strip.length = value; break;
        case 259: strip.compression = value; break;
        case 262: strip.photometric = value; break;
        case 266: strip.fillOrder = value; break;
        case 273: offset = value; break;
        case 279: count = value; break;
        case 292: strip.group3Options = value; break;
        case 293: strip.group4Options = value; break;
        default: break;
        }
    }
    // Checked before the copy so that the iterators stay inside the file. A false here leaves the
    // fields already read set in strip.
    if (!r.has(offset, count)) return false;
    strip.data.assign(file.begin() + offset, file.begin() + offset + count);
    return true;
}

std::vector<uint8_t> bitBytes(const std::string& bits)
{
    std::vector<uint8_t> out;
    unsigned n = 0;
    for (char c : bits) {
        if (c != '0' && c != '1') continue;
        // n counts only the digits kept, so separators do not shift the bits: "0001 1" gives the
        // single byte 0x18.
        if (n % 8 == 0) out.push_back(0);
        if (c == '1') out.back() |= uint8_t(0x80u >> (n % 8));
        ++n;
    }
    return out;
}

Decoded decodeInto(const qvdecode::FaxFormat& format, const std::vector<uint8_t>& data,
                   uint32_t height)
{
    Decoded d;
    d.picture = Bilevel(format.width, height);
    qvdecode::OutputRows out{d.picture.bits.data(), d.picture.rowBytes(), height};
    d.result = qvdecode::decodeFax(format, {data.data(), data.size()}, out);
    return d;
}

std::string firstDifference(const Bilevel& a, const Bilevel& b, uint32_t rows)
{
    // Widths and heights are checked first because black() does not check its indexes. The heights
    // may differ as long as both reach rows, so a truncated decode can be compared over its
    // complete rows.
    if (a.width != b.width)
        return "widths " + std::to_string(a.width) + " and " + std::to_string(b.width);
    if (a.height < rows || b.height < rows) return "fewer rows than " + std::to_string(rows);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < a.width; ++x)
            if (a.black(x, y) != b.black(x, y))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}
