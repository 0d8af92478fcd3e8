// What the decoder fuzz targets share: the block's geometry taken from the input's first
// bytes, outputs of exactly the block's size (so that the sanitizer sees a write past one),
// and the promises every decoder makes, checked on each run.
#ifndef FUZZ_DECODER_FUZZ_H
#define FUZZ_DECODER_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "decode/decoders.h"

namespace fuzzdecode {

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "fuzz decoder: %s\n", what);
    std::abort();
}

// Input layout: two bytes of row size (1 to 1024), one of rows (1 to 64), one of options for
// the target, then the stored bytes.
constexpr size_t GEOMETRY_BYTES = 4;

struct Block {
    size_t rowBytes = 0;
    uint32_t rows = 0;
    uint8_t options = 0;
    qvdecode::InputBytes in;
};

inline bool parse(const uint8_t* data, size_t size, Block& b)
{
    if (size < GEOMETRY_BYTES) return false;
    b.rowBytes = 1 + ((size_t{data[0]} | size_t{data[1]} << 8) % 1024);
    b.rows = 1 + data[2] % 64;
    b.options = data[3];
    b.in = {data + GEOMETRY_BYTES, size - GEOMETRY_BYTES};
    return true;
}

// An output on the heap of exactly rows x rowBytes bytes.
struct Output {
    std::unique_ptr<uint8_t[]> bytes;
    qvdecode::OutputRows rows;
    Output(size_t rowBytes, uint32_t count)
        : bytes(new uint8_t[rowBytes * count]), rows{bytes.get(), rowBytes, count}
    {
        std::memset(bytes.get(), 0xEE, rowBytes * count);
    }
};

inline void checkResult(const qvdecode::DecodeResult& r, uint32_t rows)
{
    using qvdecode::DecodeStatus;
    if (r.rowsComplete > rows) fail("more rows complete than the output has");
    if (r.status == DecodeStatus::complete && r.rowsComplete != rows)
        fail("complete without every row");
    if (r.status == DecodeStatus::truncated && r.rowsComplete == rows)
        fail("truncated with every row");
    if ((r.status == DecodeStatus::corrupt || r.status == DecodeStatus::unsupported) &&
        r.reason == nullptr)
        fail("a refusal without a reason");
}

// Decodes the block into its output and again into one with fewer rows: the rows both call
// complete must agree, whichever path (fast, or near the output's end) wrote them. With
// sameStop, a decoder that stops before the shorter output is full must stop at the same row,
// for the same cause, in both (the output's size changes nothing before its end).
template <class Decode>
void decodeTwice(const Block& b, Decode decode, bool sameStop)
{
    using qvdecode::DecodeStatus;
    Output full(b.rowBytes, b.rows);
    const qvdecode::DecodeResult r = decode(b.in, full.rows);
    checkResult(r, b.rows);
    const uint32_t fewer = b.rows / 2 + 1;
    Output part(b.rowBytes, fewer);
    const qvdecode::DecodeResult s = decode(b.in, part.rows);
    checkResult(s, fewer);
    const uint32_t both = r.rowsComplete < s.rowsComplete ? r.rowsComplete : s.rowsComplete;
    if (std::memcmp(full.bytes.get(), part.bytes.get(), both * b.rowBytes) != 0)
        fail("the same rows decode differently into a shorter output");
    if (r.status == DecodeStatus::complete && s.status != DecodeStatus::complete)
        fail("a shorter output stopped where a longer one went on");
    if (sameStop && s.status != DecodeStatus::complete &&
        (r.status != s.status || r.rowsComplete != s.rowsComplete))
        fail("a shorter output stopped elsewhere than a longer one");
}

}  // namespace fuzzdecode

#endif
