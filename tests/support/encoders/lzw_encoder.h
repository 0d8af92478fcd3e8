// An LZW writer for tests and benchmarks, in both bit orders TIFF files use: TIFF 6.0's (codes
// from the high bit, the width growing one code early) and that of older writers (from the low
// bit, growing when the table needs it). It starts with a Clear, clears again before the table
// would need 13-bit codes, and ends with EndOfInformation.
#ifndef TESTS_SUPPORT_ENCODERS_LZW_ENCODER_H
#define TESTS_SUPPORT_ENCODERS_LZW_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

enum class LzwStyle { tiff6, oldLowBitFirst };

std::vector<uint8_t> encodeLzw(const uint8_t* data, size_t size, LzwStyle style = LzwStyle::tiff6);

#endif
