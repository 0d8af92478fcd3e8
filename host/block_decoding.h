// The one decoding step of `qvhost render`: the stored bytes of one strip or tile into rows,
// by the decoders of decode/, or copied when the image is not compressed.
#ifndef HOST_BLOCK_DECODING_H
#define HOST_BLOCK_DECODING_H

#include <string>

#include "decode/decoders.h"

// Decodes one block into out. Uncompressed data gives its whole rows (truncated when it holds
// fewer than out's); reverseBits reverses the bits of each of its bytes first (1-bit samples
// stored with FillOrder 2). Compressed data goes to the decoder its format selects.
qvdecode::DecodeResult decodeStoredBlock(const qvdecode::BlockFormat& format,
                                         qvdecode::InputBytes in, qvdecode::OutputRows out,
                                         bool reverseBits);

// Which decoder a block takes: none when it is not compressed.
qvdecode::Coding blockCoding(const qvdecode::BlockFormat& format, qvdecode::InputBytes in);

// The coding of a block in words, as in "the LZW data": "stored" for uncompressed data.
const char* codingWords(qvdecode::Coding coding);

// Why a compressed block has no decoder here, in words a person understands.
std::string undecodedCoding(const qvdecode::BlockFormat& format, qvdecode::InputBytes in,
                            const char* decoderReason);

#endif
