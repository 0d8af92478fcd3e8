/*
 * Settles which coding a block is treated as and puts codings into words for messages. The answer
 * comes from codingOf, which is given the format and the block's bytes; undecodedCoding branches
 * on it, from an unknown coding through a predictor that is not undone to the general case, and
 * returns a finished phrase. Nothing is kept between calls.
 */
#include "host/render/block_coding.h"

using namespace qvdecode;

Coding blockCoding(const BlockFormat& format, InputBytes in)
{
    return format.compressed ? codingOf(format, in) : Coding::none;
}

const char* codingWords(Coding coding)
{
    switch (coding) {
    case Coding::none: return "stored";
    case Coding::packBits: return "PackBits";
    case Coding::lzw: return "LZW";
    case Coding::deflate: return "Deflate";
    case Coding::modifiedHuffman:
    case Coding::t4:
    case Coding::t6: return "fax";
    case Coding::unknown: break;
    }
    return "compressed";
}

namespace {

// JPEG data (Compression 6 and 7, which the module does not name) starts with a start-of-image
// marker.
bool startsLikeJpeg(InputBytes in)
{
    return in.size >= 2 && in.data[0] == 0xFF && in.data[1] == 0xD8;
}

}  // namespace

std::string undecodedCoding(const BlockFormat& format, InputBytes in, const char* decoderReason)
{
    // Replaced before use, because appending a null pointer to a std::string is undefined.
    const char* reason = decoderReason != nullptr ? decoderReason : "no reason given";
    const Coding coding = codingOf(format, in);
    if (coding == Coding::unknown) {
        // The bytes are tested before the module's own name, so data opening with FF D8 is told as
        // JPEG even when compressionText is set.
        if (startsLikeJpeg(in)) return "JPEG data, which is not decoded here";
        if (format.compressionText == nullptr)
            return "the module does not name this coding, and it is not Deflate";
        return std::string("the module names its coding ") + format.compressionText +
               ", which no decoder here takes";
    }
    // The decoders refuse a predictor they do not undo before they decode anything.
    const bool predicted = coding == Coding::lzw || coding == Coding::deflate;
    // Predictors 1 and 2 go on to the general sentence below.
    if (predicted && format.predictor != 1 && format.predictor != 2)
        return std::string(codingWords(coding)) + " with " + reason + ", which is not undone here";
    const std::string coded = format.compressionText != nullptr
                                  ? std::string("its coding (") + format.compressionText + ")"
                                  : std::string("its ") + codingWords(coding) + " data";
    return coded + " is not decoded here: " + reason;
}
