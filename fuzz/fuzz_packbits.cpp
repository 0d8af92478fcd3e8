// Fuzz target: the PackBits decoder over any bytes, into outputs of any geometry.
#include "decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdecode::Block b;
    if (!fuzzdecode::parse(data, size, b)) return 0;
    fuzzdecode::decodeTwice(b, qvdecode::decodePackBits, true);
    return 0;
}
