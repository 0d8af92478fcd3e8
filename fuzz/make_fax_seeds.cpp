// Writes the seeds of fuzz_fax into a folder: small pictures coded in every coding and option
// the decoder reads, each behind the four bytes that tell fuzz_fax its format and rows.
#include <cstdio>
#include <string>
#include <vector>

#include "fax_encoder.h"

namespace {

Bilevel picture(uint32_t width, uint32_t height, uint32_t seed)
{
    Bilevel p(width, height);
    uint32_t s = seed;
    for (uint32_t y = 0; y < height; ++y) {
        bool black = false;
        for (uint32_t x = 0; x < width; ++x) {
            s = s * 1103515245u + 12345u;
            if ((s >> 16) % 9 == 0) black = !black;  // runs of about 9 pixels
            // Rows like the one above now and then, as text has them.
            p.set(x, y, y > 0 && (s >> 8) % 4 == 0 ? p.black(x, y - 1) : black);
        }
    }
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fax_seeds FOLDER\n");
        return 2;
    }
    using qvdecode::FaxCoding;
    const std::string folder = argv[1];
    int written = 0;
    for (uint32_t width : {8u, 61u, 200u, 1728u}) {
        const Bilevel p = picture(width, 6, width);
        for (unsigned selector = 0; selector < 4; ++selector) {
            for (unsigned options : {0u, 4u, 8u, 16u}) {
                FaxEncoding e;
                e.coding = selector == 0   ? FaxCoding::modifiedHuffman
                           : selector == 3 ? FaxCoding::t6
                                           : FaxCoding::t4;
                e.twoDimensional = selector == 2;
                e.k = 3;
                e.fillBits = options & 4;
                e.rowsByteAligned = options & 8;
                e.reverseBits = options & 16;
                std::vector<uint8_t> bytes = encodeFax(p, e);
                const uint32_t w = width - 1;
                bytes.insert(bytes.begin(),
                             {uint8_t(selector | options), uint8_t(w >> 8), uint8_t(w), 5});
                const std::string path = folder + "/fax-" + std::to_string(width) + "-" +
                                         std::to_string(selector) + "-" + std::to_string(options);
                FILE* f = std::fopen(path.c_str(), "wb");
                if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
                    return 1;
                std::fclose(f);
                ++written;
            }
        }
    }
    std::printf("%d fax seeds\n", written);
    return 0;
}
