// Writes a big grey image (1200 x 900, 225 LZW strips of 4 rows) with strips damaged in three
// ways to the file named on the command line, for qvhost render with many threads.
#include <cstdio>

#include "concurrency/damaged_images.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_damaged_image FILE\n");
        return 2;
    }
    BigImage image;
    image.width = 1200;
    image.length = 900;
    image.damaged = {{60, Damage::cut}, {112, Damage::corruptTail}, {170, Damage::tooLong}};
    const std::vector<uint8_t> file = bigImageFile(image);
    std::FILE* out = std::fopen(argv[1], "wb");
    const bool written =
        out != nullptr && std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (out == nullptr || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "write_damaged_image: %s could not be written\n", argv[1]);
        return 1;
    }
    return 0;
}
