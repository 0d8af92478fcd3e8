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

std::string undecodedCoding(const BlockFormat& format, InputBytes in, const char* decoderReason)
{
    if (format.compressionText == nullptr)
        return "the module does not name this coding, and it is not Deflate";
    if (codingOf(format, in) == Coding::unknown)
        return std::string("the module names its coding ") + format.compressionText +
               ", which no decoder here takes";
    return std::string("its coding (") + format.compressionText + ") is not decoded here: " +
           (decoderReason != nullptr ? decoderReason : "no reason given");
}
