// Writes the seed files of the fuzzers into the folder given: the test fixtures of
// support/robust_fixtures.h. The samples and the shared corpus are given to the fuzzers as
// corpus folders of their own, read in place.
#include <cstdio>
#include <fstream>
#include <string>

#include "support/robust_fixtures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const robust::Fixture& f : robust::fixtures()) {
        const std::string path = std::string(argv[1]) + "/" + f.name + ".tif";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.bytes.data()),
                  static_cast<std::streamsize>(f.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
