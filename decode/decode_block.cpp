// The choice of decoder from what the module says of a block, and the one call that decodes a
// block with it.
#include <cstring>

#include "decode/bit_reversal.h"
#include "decode/block_size.h"
#include "decode/compression_names.h"
#include "decode/decoders.h"

namespace qvdecode {

namespace {

// The coding of each of the module's compression names.
constexpr Coding CODINGS[] = {
    Coding::none, Coding::modifiedHuffman, Coding::t4,      Coding::t6,
    Coding::lzw,  Coding::packBits,        Coding::unknown,
};
static_assert(sizeof CODINGS / sizeof CODINGS[0] ==
                  static_cast<size_t>(qvnames::CompressionName::Count),
              "a compression name without its coding");

// A compression text taken apart.
struct Text {
    Coding coding = Coding::unknown;
    bool lsbToMsb = false;
    bool predictor = false;
    bool unsupportedName = false;  // "UNSUPPORTED", with or without suffixes
};

// True when `text` starts with `prefix`; `rest` then points past it.
bool startsWith(const char* text, const char* prefix, const char*& rest)
{
    const size_t n = std::strlen(prefix);
    if (std::strncmp(text, prefix, n) != 0) return false;
    rest = text + n;
    return true;
}

Text parse(const char* text)
{
    Text t;
    for (size_t i = 0; i < sizeof CODINGS / sizeof CODINGS[0]; ++i) {
        const char* rest = nullptr;
        if (!startsWith(text, qvnames::COMPRESSION_NAMES[i], rest)) continue;
        t.unsupportedName = CODINGS[i] == Coding::unknown;
        t.lsbToMsb = startsWith(rest, qvnames::LSB_TO_MSB_SUFFIX, rest);
        t.predictor = startsWith(rest, qvnames::PREDICTOR_SUFFIX, rest);
        if (*rest == '\0') t.coding = CODINGS[i];
        return t;
    }
    return t;
}

// "UNSUPPORTED" with Group3Options bit 0 is T.4 with two-dimensional rows; without it, a
// coding the host cannot tell apart.
constexpr uint32_t T4_TWO_DIMENSIONAL = 1;

// The predictor a block's rows carry: " PREDICTOR" in the text, or Predictor as the host read
// it (the module names it for LZW only).
uint32_t predictorOf(const BlockFormat& format, const Text& text)
{
    return text.predictor ? 2 : format.predictor;
}

// Whether each stored byte holds its first pixel in the lowest bit (FillOrder 2).
bool lsbToMsb(const BlockFormat& format, const Text& text)
{
    return text.lsbToMsb || format.fillOrder == 2;
}

// Group3Options (T4Options) and Group4Options (T6Options), TIFF 6.0 section 11. Fill bits
// before EOLs (Group3Options bit 2) need nothing of the decoder, which skips any number.
constexpr uint32_t FAX_UNCOMPRESSED_MODE = 2;
constexpr uint32_t T4_FILL_BITS = 4;

FaxFormat faxFormatOf(const BlockFormat& format, Coding coding, const Text& text)
{
    FaxFormat f;
    f.coding = coding == Coding::modifiedHuffman ? FaxCoding::modifiedHuffman
               : coding == Coding::t4            ? FaxCoding::t4
                                                 : FaxCoding::t6;
    f.width = format.width;
    const uint32_t options = coding == Coding::t6 ? format.group4Options : format.group3Options;
    f.twoDimensional = coding == Coding::t4 && (format.group3Options & T4_TWO_DIMENSIONAL) != 0;
    f.uncompressedMode =
        coding != Coding::modifiedHuffman && (options & FAX_UNCOMPRESSED_MODE) != 0;
    f.fillBits = coding == Coding::t4 && (format.group3Options & T4_FILL_BITS) != 0;
    f.reverseBits = lsbToMsb(format, text);
    return f;
}

// The stored bytes copied; bilevel ones stored last pixel first (FillOrder 2) put in order.
// Other depths are samples of whole bytes, which fill order does not touch.
DecodeResult copyStored(InputBytes in, OutputRows out, bool reverseBits)
{
    size_t bytes = 0;
    if (const char* refused = outputRefusal(out, bytes)) return decodeUnsupported(refused);
    const size_t n = in.size < bytes ? in.size : bytes;
    if (n != 0) std::memcpy(out.data, in.data, n);
    if (reverseBits) reverseBitsInPlace(out.data, n);
    return endedAfter(out, n, bytes);
}

DecodeResult withPredictor(const BlockFormat& format, uint32_t predictor, DecodeResult decoded,
                           OutputRows out)
{
    if (predictor == 1 || decoded.status == DecodeStatus::unsupported) return decoded;
    const PredictorFormat p{format.width, format.samplesPerPixel, format.bitsPerSample,
                            format.bigEndian};
    const DecodeResult undone = undoHorizontalPredictor(p, out, decoded.rowsComplete);
    return undone.status == DecodeStatus::unsupported ? undone : decoded;
}

}  // namespace

Coding codingOf(const BlockFormat& format, InputBytes in)
{
    if (format.compressionText == nullptr)
        return format.compressed && looksLikeZlib(in) ? Coding::deflate : Coding::unknown;
    const Text text = parse(format.compressionText);
    if (text.unsupportedName && (format.group3Options & T4_TWO_DIMENSIONAL) != 0) return Coding::t4;
    return text.coding;
}

DecodeResult decodeBlock(const BlockFormat& format, InputBytes in, OutputRows out)
{
    const Coding coding = codingOf(format, in);
    const Text text = format.compressionText ? parse(format.compressionText) : Text{};
    const uint32_t predictor = predictorOf(format, text);
    const bool predicted = coding == Coding::lzw || coding == Coding::deflate;
    if (predicted && predictor != 1 && predictor != 2)
        return decodeUnsupported(predictor == 3 ? "the floating-point predictor (Predictor 3)"
                                                : "a Predictor other than 1, 2 or 3");
    switch (coding) {
    case Coding::none:
        return copyStored(in, out, format.bitsPerSample == 1 && lsbToMsb(format, text));
    case Coding::packBits: return decodePackBits(in, out);
    case Coding::lzw: return withPredictor(format, predictor, decodeLzw(in, out), out);
    case Coding::deflate: return withPredictor(format, predictor, decodeDeflate(in, out), out);
    case Coding::modifiedHuffman:
    case Coding::t4:
    case Coding::t6:
        if (format.bitsPerSample != 1 || format.samplesPerPixel != 1)
            return decodeUnsupported("fax data of more than one bit per pixel");
        return decodeFax(faxFormatOf(format, coding, text), in, out);
    case Coding::unknown: break;
    }
    if (format.compressionText == nullptr)
        return decodeUnsupported(format.compressed
                                     ? "a coding the module does not name, and no zlib stream"
                                     : "no compression named");
    return decodeUnsupported("a coding this library does not decode");
}

}  // namespace qvdecode
