// The two ways a Deflate block is decoded. decodeDeflate takes libdeflate's, which falls back
// to zlib's where libdeflate stops; zlib's alone is here for the benchmark and for tests that
// check both give the same results.
#ifndef QV_DECODE_DEFLATE_PATHS_H
#define QV_DECODE_DEFLATE_PATHS_H

#include <cstdint>

#include "decode/decoders.h"

namespace qvdecode {

enum class DeflatePath : uint8_t {
    // libdeflate over the whole block into the whole output, with a decompressor kept from an
    // earlier block; where it fails (the data cut or corrupt, or more of it than the output
    // holds) the block is decoded again on the zlib path, which keeps the rows before the fault.
    libdeflate,
    // zlib's streaming inflate straight into the caller's rows.
    zlib,
};

// decodeDeflate on the given path.
DecodeResult decodeDeflateOn(DeflatePath path, InputBytes in, OutputRows out);

}  // namespace qvdecode

#endif
