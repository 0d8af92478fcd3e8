// 8-bit PNG files, written as they are compressed: the picture's rows go through zlib once,
// with no second copy of the picture in memory.
#ifndef HOST_PNG_WRITER_H
#define HOST_PNG_WRITER_H

#include <string>

#include "pixel_conversion.h"

// Writes picture (1 to 4 channels: grey, grey and alpha, RGB, RGBA) to path. False, with why in
// error, when the file cannot be written.
bool writePng(const std::string& path, const Picture& picture, std::string& error);

#endif
