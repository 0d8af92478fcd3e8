// A PackBits writer for tests and benchmarks: runs of three or more equal bytes replicated,
// the rest as literals, each row on its own as TIFF 6.0 asks.
#ifndef TESTS_SUPPORT_ENCODERS_PACKBITS_ENCODER_H
#define TESTS_SUPPORT_ENCODERS_PACKBITS_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

// rowBytes 0: the whole input as one run of bytes, runs free to cross row ends.
std::vector<uint8_t> encodePackBits(const uint8_t* data, size_t size, size_t rowBytes = 0);

#endif
