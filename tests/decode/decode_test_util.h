// Shared pieces of the decoder tests: running a decoder into an output of exactly its size
// (so that AddressSanitizer sees any write past it), code streams written code by code for
// the hand-made LZW fixtures, and readable results.
#ifndef TESTS_DECODE_DECODE_TEST_UTIL_H
#define TESTS_DECODE_DECODE_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "decode/decoders.h"

namespace qvdecode {
inline void PrintTo(const DecodeResult& r, std::ostream* os)
{
    *os << statusName(r.status) << " rows " << r.rowsComplete;
    if (r.badRows) *os << " bad " << r.badRows;
    if (r.reason) *os << " (" << r.reason << ")";
    if (r.checksumMismatch) *os << " checksum mismatch";
}
inline bool operator==(const DecodeResult& a, const DecodeResult& b)
{
    return a.status == b.status && a.rowsComplete == b.rowsComplete && a.badRows == b.badRows &&
           a.checksumMismatch == b.checksumMismatch;
}
}  // namespace qvdecode

using Bytes = std::vector<uint8_t>;
using Decoder = std::function<qvdecode::DecodeResult(qvdecode::InputBytes, qvdecode::OutputRows)>;

// What a decoder wrote and said. Bytes it did not write keep the value UNWRITTEN.
struct Decoded {
    static constexpr uint8_t UNWRITTEN = 0xEE;
    qvdecode::DecodeResult result;
    Bytes bytes;
};

inline Decoded runDecoder(const Decoder& decode, const Bytes& input, size_t rowBytes, uint32_t rows)
{
    Decoded d;
    d.bytes.assign(rowBytes * rows, Decoded::UNWRITTEN);
    // The input in a buffer of its own size too, so that a read past it is caught.
    std::vector<uint8_t> in(input);
    d.result =
        decode({in.empty() ? nullptr : in.data(), in.size()}, {d.bytes.data(), rowBytes, rows});
    return d;
}

// LZW codes written one by one, each with the width the fixture gives it.
class CodeStream {
public:
    explicit CodeStream(bool lowBitFirst = false) : lowBitFirst_(lowBitFirst) {}
    CodeStream& code(uint32_t value, uint32_t width)
    {
        for (uint32_t i = 0; i < width; ++i) {
            const uint32_t bit = lowBitFirst_ ? (value >> i) & 1 : (value >> (width - 1 - i)) & 1;
            if (count_ % 8 == 0) bytes_.push_back(0);
            if (bit)
                bytes_.back() |=
                    lowBitFirst_ ? uint8_t(1u << (count_ % 8)) : uint8_t(0x80u >> (count_ % 8));
            ++count_;
        }
        return *this;
    }
    CodeStream& codes(std::initializer_list<uint32_t> values, uint32_t width)
    {
        for (uint32_t v : values) code(v, width);
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    bool lowBitFirst_;
    Bytes bytes_;
    size_t count_ = 0;
};

// Decodes every proper prefix of `encoded`: each must stop as truncated (or complete, once the
// prefix holds every row), and give the rows it counts as `expected` has them.
inline void expectEveryPrefixTruncates(const Decoder& decode, const Bytes& encoded,
                                       const Bytes& expected, size_t rowBytes, uint32_t rows,
                                       size_t step = 1)
{
    for (size_t n = 0; n < encoded.size(); n += step) {
        const Bytes prefix(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(n));
        const Decoded d = runDecoder(decode, prefix, rowBytes, rows);
        ASSERT_TRUE(d.result.status == qvdecode::DecodeStatus::truncated ||
                    d.result.status == qvdecode::DecodeStatus::complete)
            << "prefix " << n << ": " << ::testing::PrintToString(d.result);
        ASSERT_LE(d.result.rowsComplete, rows);
        const size_t good = d.result.rowsComplete * rowBytes;
        ASSERT_TRUE(std::equal(d.bytes.begin(), d.bytes.begin() + static_cast<std::ptrdiff_t>(good),
                               expected.begin()))
            << "prefix " << n;
    }
}

#endif
