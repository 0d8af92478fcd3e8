// CRC-32 (the polynomial of zlib and PNG, reflected, 0xEDB88320), bit by bit: small enough for
// both sides of the per-block comparison, the Microsoft-mode host included, to share as is.
#ifndef TESTS_BLOCK_RESULTS_CRC32_H
#define TESTS_BLOCK_RESULTS_CRC32_H

#include <stddef.h>
#include <stdint.h>

// The CRC-32 of n bytes at data, continued from crc (0 to start).
inline uint32_t crc32Of(const uint8_t* data, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

#endif
