// The texts the module gives for getInfo(Compression), which the decoders read back to choose
// a decoder: a name, then LSB_TO_MSB_SUFFIX for FillOrder 2, then PREDICTOR_SUFFIX for LZW
// with Predictor 2. Constants alone, for the module and the decoders to share.
#ifndef DECODE_COMPRESSION_NAMES_H
#define DECODE_COMPRESSION_NAMES_H

namespace qvnames {

enum class CompressionName {
    Uncompressed,     // Compression 1
    ModifiedHuffman,  // 2
    T4,               // 3, one-dimensional rows
    T6,               // 4
    Lzw,              // 5
    PackBits,         // 32773
    Unsupported,      // 32771, or 3 with two-dimensional rows (Group3Options bit 0)
    Count
};

constexpr const char* COMPRESSION_NAMES[static_cast<int>(CompressionName::Count)] = {
    "UNCOMPRESSED",
    "CCITT G3 1D BYTE-ALIGN",
    "CCITT G3 1D EOL LEAD-EOL",
    "CCITT G4 2D",
    "TIFF LZW",
    "MACPAINT PACKBITS",
    "UNSUPPORTED",
};

constexpr const char* compressionName(CompressionName name)
{
    return COMPRESSION_NAMES[static_cast<int>(name)];
}

constexpr const char* LSB_TO_MSB_SUFFIX = " LSB-TO-MSB";
constexpr const char* PREDICTOR_SUFFIX = " PREDICTOR";

}  // namespace qvnames

#endif
