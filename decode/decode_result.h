// What every decoder in this library returns: how far it got and why it stopped.
//
// A decoder writes rows into an output the caller sized for the block's rows and never reads
// or writes outside its input and output buffers. rowsComplete counts the rows at the start of
// the output that hold decoded data; the rows after them may hold part of the data, or bytes
// the decoder wrote ahead, and are the caller's to fill or show as missing.
#ifndef QV_DECODE_RESULT_H
#define QV_DECODE_RESULT_H

#include <cstddef>
#include <cstdint>

namespace qvdecode {

// The caller's input: the stored bytes of one strip or tile.
struct InputBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The caller's output: rows of rowBytes bytes each, back to back, sized for the block's rows
// (RowsPerStrip or TileLength). Nothing is written past rows x rowBytes; data may be null only
// with no rows.
struct OutputRows {
    uint8_t* data = nullptr;
    size_t rowBytes = 0;
    uint32_t rows = 0;
};

enum class DecodeStatus : uint8_t {
    complete,     // every row of the output written
    truncated,    // the data ended early; rowsComplete rows written
    corrupt,      // a code that cannot be, in row rowsComplete; the rows before it written
    unsupported,  // a variant this library does not decode, or an output it cannot write (no
                  // buffer, a size past memory's range); reason says which. Met inside the block
                  // (a fax extension code), rowsComplete rows before it are decoded; else 0
};

struct DecodeResult {
    DecodeStatus status = DecodeStatus::complete;
    // Rows written from the top of the output (all of them when complete).
    uint32_t rowsComplete = 0;
    // Rows that were corrupt and were replaced so that decoding could go on (T.4 only:
    // such a result is complete, or truncated/corrupt later, with badRows > 0).
    uint32_t badRows = 0;
    // A short static text for unsupported and corrupt results; null otherwise.
    const char* reason = nullptr;
    // Deflate only: every row came out, but the stream's Adler-32 checksum after them does not
    // match what was decoded, so some rows may be wrong. Set only when the checksum is there: a
    // stream that ends with the rows, or breaks before its checksum, is not flagged.
    bool checksumMismatch = false;

    bool ok() const { return status == DecodeStatus::complete; }
};

inline DecodeResult decodeComplete(uint32_t rows, uint32_t badRows = 0)
{
    return {DecodeStatus::complete, rows, badRows, nullptr};
}
inline DecodeResult decodeTruncated(uint32_t rows, uint32_t badRows = 0)
{
    return {DecodeStatus::truncated, rows, badRows, nullptr};
}
inline DecodeResult decodeCorrupt(uint32_t row, const char* reason, uint32_t badRows = 0)
{
    return {DecodeStatus::corrupt, row, badRows, reason};
}
inline DecodeResult decodeUnsupported(const char* reason)
{
    return {DecodeStatus::unsupported, 0, 0, reason};
}

// The words for a status, for messages.
inline const char* statusName(DecodeStatus s)
{
    switch (s) {
    case DecodeStatus::complete: return "complete";
    case DecodeStatus::truncated: return "truncated";
    case DecodeStatus::corrupt: return "corrupt";
    case DecodeStatus::unsupported: return "unsupported";
    }
    return "unknown";
}

}  // namespace qvdecode

#endif
