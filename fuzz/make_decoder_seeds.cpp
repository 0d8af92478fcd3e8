// Writes the decoder fuzz targets' seeds: small blocks of the benchmark pictures coded by our
// encoders and by zlib, each behind the geometry bytes the targets read (row size, rows,
// options; see decoder_fuzz.h), into DIR/packbits, DIR/lzw and DIR/deflate (a folder per target).
//
//   fuzz_make_decoder_seeds DIR
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/encoders/lzw_encoder.h"
#include "support/encoders/packbits_encoder.h"
#include "support/encoders/test_images.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes withGeometry(size_t rowBytes, uint32_t rows, uint8_t options, const Bytes& coded)
{
    const size_t r = rowBytes - 1;
    Bytes out = {uint8_t(r & 0xFF), uint8_t(r >> 8), uint8_t(rows - 1), options};
    out.insert(out.end(), coded.begin(), coded.end());
    return out;
}

void write(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes)
{
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes deflated(const Bytes& data, int level = 6)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level);
    out.resize(size);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_decoder_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const TestImage pictures[] = {photoImage(64, 16), screenshotImage(96, 12)};
    int n = 0;
    for (const TestImage& im : pictures) {
        const size_t row = im.rowBytes();
        const Bytes& px = im.pixels;
        const std::string k = std::to_string(n++);
        write(dir / "packbits", "rows" + k,
              withGeometry(row, im.height, 0, encodePackBits(px.data(), px.size(), row)));
        write(dir / "packbits", "across" + k,
              withGeometry(row / 2, im.height * 2, 0, encodePackBits(px.data(), px.size())));
        write(dir / "lzw", "tiff6-" + k,
              withGeometry(row, im.height, 0, encodeLzw(px.data(), px.size())));
        write(dir / "lzw", "old-" + k,
              withGeometry(row, im.height, 0,
                           encodeLzw(px.data(), px.size(), LzwStyle::oldLowBitFirst)));
        const Bytes diffs = applyHorizontalPredictor(im);
        // options: predictor on (0x80), 8-bit samples, 3 per pixel ((3 - 1) << 2)
        write(dir / "lzw", "predictor-" + k,
              withGeometry(row, im.height, 0x80 | (2 << 2), encodeLzw(diffs.data(), diffs.size())));
        write(dir / "deflate", "zlib" + k, withGeometry(row, im.height, 0, deflated(px)));
        // options: the checksum made right after changes (2), so that libdeflate decodes them
        write(dir / "deflate", "zlib-checked" + k,
              withGeometry(row, im.height, 2, deflated(px, 9)));
    }
    return 0;
}
