// Fuzz target: the Deflate decoder (zlib's inflate into the caller's rows) over any bytes.
// With options bit 0 a valid zlib header goes in front, so that most runs reach inflate.
#include "decoder_fuzz.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdecode::Block b;
    if (!fuzzdecode::parse(data, size, b)) return 0;
    std::vector<uint8_t> stream;
    if (b.options & 1) {
        stream = {0x78, 0x9C};
        stream.insert(stream.end(), b.in.data, b.in.data + b.in.size);
        b.in = {stream.data(), stream.size()};
        if (!qvdecode::looksLikeZlib(b.in)) fuzzdecode::fail("a zlib header not recognised");
    }
    // zlib may find a fault at a different byte with less room to write into: rows only.
    fuzzdecode::decodeTwice(b, qvdecode::decodeDeflate, false);
    return 0;
}
