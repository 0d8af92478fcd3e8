// Writes the project's own fax and Deflate TIFF files into a folder, so that every coding and
// layout the outside corpus brings is tested from a clone alone: a bilevel picture coded by
// the test fax encoders (Modified Huffman, T.4 one- and two-dimensional, T.6) and, through
// zlib, Deflate files (Compression 8 and 32946) in strips and tiles, with and without the
// horizontal predictor, bilevel, 8-bit RGB and 16-bit grey. The fax picture is written beside
// them as fax-picture.pbm (binary PBM: 1 is black, rows padded to a byte) for the tests that
// compare renders with it.
//
//   make_own_fixtures FOLDER
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fax_encoder.h"
#include "support/encoders/test_images.h"
#include "support/tiff_builder.h"
#include "tiff/tags.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A page-like picture: a frame, slanted bars, a disc and a checked band, so that runs of
// every length and rows unlike the row above occur.
Bilevel faxPicture()
{
    const uint32_t w = 301, h = 83;
    Bilevel p(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool frame = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            const bool bars = x > 10 && x < 120 && (x + y) % 23 < 7;
            const int dx = static_cast<int>(x) - 190, dy = static_cast<int>(y) - 41;
            const bool disc = dx * dx + dy * dy < 30 * 30 && dx * dx + dy * dy > 12 * 12;
            const bool checks = x > 235 && x < 290 && (x / 5 + y / 5) % 2 == 0;
            p.set(x, y, frame || bars || disc || checks);
        }
    return p;
}

Bytes deflated(const Bytes& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

bool write(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The fax picture in one strip of the given coding, WhiteIsZero as fax writers store it.
Bytes faxFile(const Bilevel& picture, uint16_t compression, const FaxEncoding& encoding)
{
    TiffBuilder b;
    b.longs(tag::ImageWidth, {picture.width}).longs(tag::ImageLength, {picture.height});
    b.shorts(tag::BitsPerSample, {1}).shorts(tag::Compression, {compression});
    b.shorts(tag::PhotometricInterpretation, {0});
    if (compression == 3) b.longs(tag::T4Options, {encoding.twoDimensional ? 1u : 0u});
    b.strips({encodeFax(picture, encoding)});
    b.shorts(tag::RowsPerStrip, {static_cast<uint16_t>(picture.height)});
    return b.build();
}

// Rows of samples (bytes per row given) cut into blocks of `rows` rows, each deflated.
std::vector<Bytes> deflatedStrips(const Bytes& pixels, size_t rowBytes, uint32_t height,
                                  uint32_t rows)
{
    std::vector<Bytes> strips;
    for (uint32_t y = 0; y < height; y += rows) {
        const size_t end = std::min<size_t>(height, y + rows) * rowBytes;
        strips.push_back(deflated(Bytes(pixels.begin() + y * rowBytes, pixels.begin() + end)));
    }
    return strips;
}

// 8-bit RGB in strips of 100 rows, Predictor 2.
Bytes deflateRgbStrips()
{
    const TestImage image = photoImage(203, 150);
    const Bytes differences = applyHorizontalPredictor(image);
    TiffBuilder b;
    b.shorts(tag::ImageWidth, {static_cast<uint16_t>(image.width)});
    b.shorts(tag::ImageLength, {static_cast<uint16_t>(image.height)});
    b.shorts(tag::BitsPerSample, {8, 8, 8}).shorts(tag::Compression, {8});
    b.shorts(tag::PhotometricInterpretation, {2}).shorts(tag::SamplesPerPixel, {3});
    b.shorts(tag::RowsPerStrip, {100}).shorts(tag::Predictor, {2});
    b.strips(deflatedStrips(differences, image.rowBytes(), image.height, 100));
    return b.build();
}

// 16-bit grey, big-endian, in 32 x 16 tiles (the right and bottom ones partly outside the
// image), the old Deflate code 32946, no predictor.
Bytes deflateGrey16Tiles()
{
    const uint32_t w = 75, h = 37, tw = 32, tl = 16;
    TiffBuilder b(ByteOrder::Big);
    b.shorts(tag::ImageWidth, {w}).shorts(tag::ImageLength, {h});
    b.shorts(tag::BitsPerSample, {16}).shorts(tag::Compression, {32946});
    b.shorts(tag::PhotometricInterpretation, {1});
    b.shorts(tag::TileWidth, {tw}).shorts(tag::TileLength, {tl});
    std::vector<Bytes> tiles;
    for (uint32_t ty = 0; ty < h; ty += tl)
        for (uint32_t tx = 0; tx < w; tx += tw) {
            Bytes tile;
            for (uint32_t y = ty; y < ty + tl; ++y)
                for (uint32_t x = tx; x < tx + tw; ++x) {
                    const uint32_t v = x < w && y < h ? (x * 877 + y * 1301) % 65536 : 0;
                    tile.push_back(static_cast<uint8_t>(v >> 8));
                    tile.push_back(static_cast<uint8_t>(v));
                }
            tiles.push_back(deflated(tile));
        }
    b.tiles(tiles);
    return b.build();
}

// The fax picture, bilevel WhiteIsZero (1 is black), in Deflate strips of 20 rows.
Bytes deflateBilevel(const Bilevel& picture)
{
    TiffBuilder b;
    b.shorts(tag::ImageWidth, {static_cast<uint16_t>(picture.width)});
    b.shorts(tag::ImageLength, {static_cast<uint16_t>(picture.height)});
    b.shorts(tag::BitsPerSample, {1}).shorts(tag::Compression, {8});
    b.shorts(tag::PhotometricInterpretation, {0}).shorts(tag::RowsPerStrip, {20});
    b.strips(deflatedStrips(picture.bits, picture.rowBytes(), picture.height, 20));
    return b.build();
}

Bytes pbm(const Bilevel& picture)
{
    const std::string header =
        "P4\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), picture.bits.begin(), picture.bits.end());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_own_fixtures FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const Bilevel picture = faxPicture();
    FaxEncoding mh, t4, t4twoD, t6;
    mh.coding = qvdecode::FaxCoding::modifiedHuffman;
    mh.rowsByteAligned = true;
    mh.endCodes = false;
    t4.coding = t4twoD.coding = qvdecode::FaxCoding::t4;
    t4twoD.twoDimensional = true;
    t6.coding = qvdecode::FaxCoding::t6;
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"fax-picture.pbm", pbm(picture)},
        {"fax-modified-huffman.tif", faxFile(picture, 2, mh)},
        {"fax-t4-1d.tif", faxFile(picture, 3, t4)},
        {"fax-t4-2d.tif", faxFile(picture, 3, t4twoD)},
        {"fax-t6.tif", faxFile(picture, 4, t6)},
        {"deflate-rgb-predictor-strips.tif", deflateRgbStrips()},
        {"deflate-grey16-tiles.tif", deflateGrey16Tiles()},
        {"deflate-bilevel.tif", deflateBilevel(picture)},
    };
    for (const auto& [name, bytes] : files)
        if (bytes.empty() || !write(folder + "/" + name, bytes)) {
            std::fprintf(stderr, "make_own_fixtures: cannot write %s/%s\n", folder.c_str(),
                         name.c_str());
            return 1;
        }
    return 0;
}
