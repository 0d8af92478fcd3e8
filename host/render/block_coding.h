// How `qvhost render` speaks of the coding of a block (decode/'s decodeBlock decodes every
// block, the uncompressed ones included): its coding, and why one has no decoder.
#ifndef HOST_RENDER_BLOCK_CODING_H
#define HOST_RENDER_BLOCK_CODING_H

#include <string>

#include "decode/decoders.h"

// Which decoder a block takes: none when it is not compressed.
qvdecode::Coding blockCoding(const qvdecode::BlockFormat& format, qvdecode::InputBytes in);

// The coding of a block in words, as in "the LZW data": "stored" for uncompressed data.
const char* codingWords(qvdecode::Coding coding);

// Why a compressed block is not decoded here, in words a person understands: the decoder's
// reason (decoderReason) for a coding it knows, what the data looks like for one it does not.
std::string undecodedCoding(const qvdecode::BlockFormat& format, qvdecode::InputBytes in,
                            const char* decoderReason);

#endif
