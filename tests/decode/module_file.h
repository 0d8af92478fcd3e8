// A TIFF file's first image through the built module, as a host reads it: loaded with the
// host's loader, opened over the file's bytes, its blocks and format taken with
// readModuleImage, and decoded into a picture.
#ifndef TESTS_DECODE_MODULE_FILE_H
#define TESTS_DECODE_MODULE_FILE_H

#include <string>
#include <vector>

#include "support/module_blocks.h"

struct DecodedFile {
    std::string error;  // empty when the file was read
    ModuleImage image;
    std::vector<uint8_t> picture;
    std::vector<BlockResult> results;
    bool allComplete() const;
};

DecodedFile decodeFile(const std::string& path);

std::vector<uint8_t> readBytes(const std::string& path);

#endif
