// Sizes checked once, so that no decoder multiplies on its own: the caller's output, and the
// scratch a decoder allocates, as products in size_t that must not wrap.
#ifndef QV_DECODE_BLOCK_SIZE_H
#define QV_DECODE_BLOCK_SIZE_H

#include <cstddef>
#include <cstdint>

#include "decode/decode_result.h"

namespace qvdecode {

// a x b in `product`, or false when it does not fit in size_t: more than memory's address
// range holds, which no caller can have allocated (on 32-bit systems too, where uint64_t
// operands reach well past it).
inline bool sizeProduct(uint64_t a, uint64_t b, size_t& product)
{
    if (a != 0 && b > uint64_t{SIZE_MAX} / a) return false;
    product = static_cast<size_t>(a * b);
    return true;
}

constexpr const char* OUTPUT_TOO_LARGE = "the output's rows do not fit in memory";
constexpr const char* NO_OUTPUT_BUFFER = "no output buffer";

// Checks the caller's output before anything is written: its byte count, rows x rowBytes, in
// `bytes`, and null; or why nothing can be written there (no buffer for rows, a size past
// memory's range), which the decoder returns as unsupported.
inline const char* outputRefusal(const OutputRows& out, size_t& bytes)
{
    if (out.data == nullptr && out.rows != 0) return NO_OUTPUT_BUFFER;
    if (!sizeProduct(out.rowBytes, out.rows, bytes)) return OUTPUT_TOO_LARGE;
    return nullptr;
}

// Rows fully written when `written` bytes from the output's start hold decoded data.
inline uint32_t rowsIn(const OutputRows& out, size_t written)
{
    return out.rowBytes == 0 ? out.rows : static_cast<uint32_t>(written / out.rowBytes);
}

// The result of a decoder that stopped after `written` bytes because its data ended.
inline DecodeResult endedAfter(const OutputRows& out, size_t written, size_t bytes)
{
    return written >= bytes ? decodeComplete(out.rows) : decodeTruncated(rowsIn(out, written));
}

}  // namespace qvdecode

#endif
