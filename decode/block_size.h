// The byte count of a caller's output, checked once so that no decoder multiplies on its own.
#ifndef QV_DECODE_BLOCK_SIZE_H
#define QV_DECODE_BLOCK_SIZE_H

#include <cstddef>
#include <cstdint>

#include "decode/decode_result.h"

namespace qvdecode {

// rows x rowBytes, or false when the product does not fit in memory's address range (or the
// output has bytes to write but no buffer), which no caller can have allocated.
inline bool outputBytes(const OutputRows& out, size_t& bytes)
{
    if (out.rowBytes != 0 && out.rows > SIZE_MAX / out.rowBytes) return false;
    bytes = out.rowBytes * out.rows;
    return bytes == 0 || out.data != nullptr;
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

constexpr const char* OUTPUT_TOO_LARGE = "the output's rows do not fit in memory";

}  // namespace qvdecode

#endif
