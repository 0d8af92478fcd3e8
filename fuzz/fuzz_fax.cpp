// Fuzz target: the fax decoders. The first four bytes choose the format (coding, options,
// width) and the output's rows; the rest is the stored data. The output is exactly the rows
// asked for, so that the sanitizer sees any write past it, and the result must keep the
// decoder's promises: no more rows than the output has, all of them when complete.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "decode/decoders.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_fax: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    using qvdecode::FaxCoding;
    qvdecode::FaxFormat format;
    const uint8_t options = data[0];
    static const FaxCoding codings[] = {FaxCoding::modifiedHuffman, FaxCoding::t4, FaxCoding::t4,
                                        FaxCoding::t6};
    format.coding = codings[options & 3];
    format.twoDimensional = (options & 3) == 2;
    format.fillBits = options & 4;
    format.rowsByteAligned = options & 8;
    format.reverseBits = options & 16;
    format.uncompressedMode = (options & 0xE0) == 0xE0;  // rarely: it stops at once
    // Widths up to 8192 pixels (a row of a fax page is 1728 to 4864), rows up to 128.
    format.width = (uint32_t(data[1]) << 8 | data[2]) % 8192 + 1;
    const uint32_t rows = data[3] % 128 + 1;
    const size_t rowBytes = (format.width + 7) / 8;

    std::vector<uint8_t> out(rowBytes * rows);
    const qvdecode::DecodeResult r =
        qvdecode::decodeFax(format, {data + 4, size - 4}, {out.data(), rowBytes, rows});
    if (r.rowsComplete > rows) fail("more rows than the output has");
    if (r.status == qvdecode::DecodeStatus::complete && r.rowsComplete != rows)
        fail("complete without every row");
    if (r.badRows > rows) fail("more bad rows than rows");
    if ((r.status == qvdecode::DecodeStatus::corrupt ||
         r.status == qvdecode::DecodeStatus::unsupported) &&
        r.reason == nullptr)
        fail("no reason given");
    // Padding bits past the last pixel are 0.
    if (format.width % 8 != 0)
        for (uint32_t y = 0; y < r.rowsComplete; ++y)
            if (out[y * rowBytes + rowBytes - 1] & (0xFFu >> (format.width % 8)))
                fail("padding bits set");
    return 0;
}
