// The decoders, one per coding, and the choice of decoder from what the module says of a
// block. Every decoder follows the contract of decode_result.h: it writes only into the
// caller's output, reads only its input, allocates nothing in proportion to either, and says
// how far it got.
#ifndef QV_DECODERS_H
#define QV_DECODERS_H

#include <cstdint>

#include "decode/decode_result.h"

namespace qvdecode {

// PackBits ("MACPAINT PACKBITS"): literal and replicate runs; a run may cross a row's end.
DecodeResult decodePackBits(InputBytes in, OutputRows out);

// LZW ("TIFF LZW"): TIFF 6.0 codes (high bit first, early width change) and the low-bit-first
// codes of older writers, told apart by the stream's first bytes.
DecodeResult decodeLzw(InputBytes in, OutputRows out);

// Deflate (Compression 8 and 32946, which the module does not name): a zlib stream.
// libdeflate decodes a whole block; zlib where libdeflate gives it up (deflate_paths.h).
bool looksLikeZlib(InputBytes in);
DecodeResult decodeDeflate(InputBytes in, OutputRows out);

// The horizontal predictor (Predictor 2), undone in place over the first rows of out.
struct PredictorFormat {
    uint32_t width = 0;            // pixels in a row of the block
    uint32_t samplesPerPixel = 1;  // samples in each pixel of the block (1 for separate planes)
    uint32_t bitsPerSample = 8;    // 8, 16 or 32; others are unsupported
    bool bigEndian = false;        // 16- and 32-bit samples in the file's byte order
};
DecodeResult undoHorizontalPredictor(const PredictorFormat& format, OutputRows out, uint32_t rows);

// CCITT fax codings of bilevel images. White runs are written as 0 bits and black runs as
// 1 bits, from the high bit, each row padded to a byte, whatever the photometric.
enum class FaxCoding : uint8_t {
    modifiedHuffman,  // Compression 2: every row starts on a byte, no EOLs
    t4,               // Compression 3: EOLs, one- or two-dimensional rows
    t6,               // Compression 4: two-dimensional rows against the previous one
};
struct FaxFormat {
    FaxCoding coding = FaxCoding::t6;
    uint32_t width = 0;             // pixels in a row
    bool twoDimensional = false;    // T.4: Group3Options bit 0 (a tag bit after each EOL)
    bool uncompressedMode = false;  // Group3Options or T6Options bit 1: unsupported
    bool fillBits = false;          // T.4: Group3Options bit 2 (each EOL ends on a byte);
                                    // any fill before an EOL is accepted either way
    bool rowsByteAligned = false;   // T.4 and T.6: every row starts on a byte (after its EOL),
                                    // as raw fax streams are written; not TIFF's Compression 3/4
    bool reverseBits = false;       // FillOrder 2: each stored byte's bits in reverse order
};
// T.4 rows that do not decode are replaced by the row above (white for the first) and counted
// in badRows, and decoding goes on at the next EOL; MH and T.6 stop at them (corrupt). An
// end-of-page code (RTC, EOFB) before the output is full gives truncated. Allocates two arrays
// of (width + 3) 32-bit entries per call.
DecodeResult decodeFax(const FaxFormat& format, InputBytes in, OutputRows out);

// What a host knows of a block from the module (getInfo) and the file's first two bytes.
struct BlockFormat {
    const char* compressionText = nullptr;  // getInfo(Compression), null when not answered
    bool compressed = false;                // getInfo(0x4206)
    uint32_t width = 0;                     // pixels in a row of the block (a tile's width)
    uint32_t samplesPerPixel = 1;           // in the block: 1 for separate planes
    uint32_t bitsPerSample = 1;
    uint32_t predictor = 1;      // getInfo(Predictor), 1 when not answered
    uint32_t group3Options = 0;  // getInfo(Group3Options), 0 when not answered
    uint32_t group4Options = 0;  // getInfo(Group4Options), 0 when not answered
    bool bigEndian = false;      // "MM" at the file's start
    uint32_t fillOrder = 1;      // getInfo(FillOrder), 1 when not answered; the
                                 // text's " LSB-TO-MSB" says 2 as well
};

// Which decoder a block takes, for messages and for callers that dispatch themselves.
enum class Coding : uint8_t {
    none,  // uncompressed: nothing to decode
    packBits,
    lzw,
    deflate,
    modifiedHuffman,
    t4,
    t6,
    unknown,  // no decoder here: see decodeBlock's reason
};
Coding codingOf(const BlockFormat& format, InputBytes in);

// Decodes one block with the decoder its format selects, the predictor undone where the
// format names it; unsupported (with the reason) when no decoder of this library applies.
// Uncompressed bilevel blocks stored with FillOrder 2 come out with their bits in order, as fax
// rows do; other uncompressed blocks are copied as stored.
DecodeResult decodeBlock(const BlockFormat& format, InputBytes in, OutputRows out);

}  // namespace qvdecode

#endif
