// The code words of CCITT fax coding, as rows of the ITU-T tables: T.4 (07/2003) Table 2
// (terminating codes), Table 3 (make-up codes, with the extended make-up codes 1792-2560 that
// both colours share) and Table 4 (two-dimensional mode codes, the same as T.6 Table 1). Each
// row is the run length (or the mode) and the code's bits in the order they arrive, so that it
// can be checked against the standard line by line; the fast lookups are built from these
// rows at compile time (fax_lookup.h), never packed by hand.
#ifndef QV_DECODE_FAX_CODES_H
#define QV_DECODE_FAX_CODES_H

#include <cstddef>
#include <cstdint>

namespace qvdecode::fax {

struct CodeWord {
    uint16_t value;    // run length in pixels, or a Mode
    const char* bits;  // '0' and '1', first bit first
};

// The two-dimensional coding modes (T.4 Table 4).
enum class Mode : uint8_t {
    pass,
    horizontal,
    vertical0,
    verticalRight1,
    verticalRight2,
    verticalRight3,
    verticalLeft1,
    verticalLeft2,
    verticalLeft3,
    extension,  // the entry to uncompressed mode and other extensions: not decoded
};

// T.4 Table 2: white run lengths 0-63.
inline constexpr CodeWord whiteTerminating[] = {
    {0, "00110101"},  {1, "000111"},    {2, "0111"},      {3, "1000"},      {4, "1011"},
    {5, "1100"},      {6, "1110"},      {7, "1111"},      {8, "10011"},     {9, "10100"},
    {10, "00111"},    {11, "01000"},    {12, "001000"},   {13, "000011"},   {14, "110100"},
    {15, "110101"},   {16, "101010"},   {17, "101011"},   {18, "0100111"},  {19, "0001100"},
    {20, "0001000"},  {21, "0010111"},  {22, "0000011"},  {23, "0000100"},  {24, "0101000"},
    {25, "0101011"},  {26, "0010011"},  {27, "0100100"},  {28, "0011000"},  {29, "00000010"},
    {30, "00000011"}, {31, "00011010"}, {32, "00011011"}, {33, "00010010"}, {34, "00010011"},
    {35, "00010100"}, {36, "00010101"}, {37, "00010110"}, {38, "00010111"}, {39, "00101000"},
    {40, "00101001"}, {41, "00101010"}, {42, "00101011"}, {43, "00101100"}, {44, "00101101"},
    {45, "00000100"}, {46, "00000101"}, {47, "00001010"}, {48, "00001011"}, {49, "01010010"},
    {50, "01010011"}, {51, "01010100"}, {52, "01010101"}, {53, "00100100"}, {54, "00100101"},
    {55, "01011000"}, {56, "01011001"}, {57, "01011010"}, {58, "01011011"}, {59, "01001010"},
    {60, "01001011"}, {61, "00110010"}, {62, "00110011"}, {63, "00110100"},
};

// T.4 Table 2: black run lengths 0-63.
inline constexpr CodeWord blackTerminating[] = {
    {0, "0000110111"},
    {1, "010"},
    {2, "11"},
    {3, "10"},
    {4, "011"},
    {5, "0011"},
    {6, "0010"},
    {7, "00011"},
    {8, "000101"},
    {9, "000100"},
    {10, "0000100"},
    {11, "0000101"},
    {12, "0000111"},
    {13, "00000100"},
    {14, "00000111"},
    {15, "000011000"},
    {16, "0000010111"},
    {17, "0000011000"},
    {18, "0000001000"},
    {19, "00001100111"},
    {20, "00001101000"},
    {21, "00001101100"},
    {22, "00000110111"},
    {23, "00000101000"},
    {24, "00000010111"},
    {25, "00000011000"},
    {26, "000011001010"},
    {27, "000011001011"},
    {28, "000011001100"},
    {29, "000011001101"},
    {30, "000001101000"},
    {31, "000001101001"},
    {32, "000001101010"},
    {33, "000001101011"},
    {34, "000011010010"},
    {35, "000011010011"},
    {36, "000011010100"},
    {37, "000011010101"},
    {38, "000011010110"},
    {39, "000011010111"},
    {40, "000001101100"},
    {41, "000001101101"},
    {42, "000011011010"},
    {43, "000011011011"},
    {44, "000001010100"},
    {45, "000001010101"},
    {46, "000001010110"},
    {47, "000001010111"},
    {48, "000001100100"},
    {49, "000001100101"},
    {50, "000001010010"},
    {51, "000001010011"},
    {52, "000000100100"},
    {53, "000000110111"},
    {54, "000000111000"},
    {55, "000000100111"},
    {56, "000000101000"},
    {57, "000001011000"},
    {58, "000001011001"},
    {59, "000000101011"},
    {60, "000000101100"},
    {61, "000001011010"},
    {62, "000001100110"},
    {63, "000001100111"},
};

// T.4 Table 3: white make-up codes 64-1728.
inline constexpr CodeWord whiteMakeUp[] = {
    {64, "11011"},       {128, "10010"},      {192, "010111"},     {256, "0110111"},
    {320, "00110110"},   {384, "00110111"},   {448, "01100100"},   {512, "01100101"},
    {576, "01101000"},   {640, "01100111"},   {704, "011001100"},  {768, "011001101"},
    {832, "011010010"},  {896, "011010011"},  {960, "011010100"},  {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"},
    {1600, "010011010"}, {1664, "011000"},    {1728, "010011011"},
};

// T.4 Table 3: black make-up codes 64-1728.
inline constexpr CodeWord blackMakeUp[] = {
    {64, "0000001111"},      {128, "000011001000"},   {192, "000011001001"},
    {256, "000001011011"},   {320, "000000110011"},   {384, "000000110100"},
    {448, "000000110101"},   {512, "0000001101100"},  {576, "0000001101101"},
    {640, "0000001001010"},  {704, "0000001001011"},  {768, "0000001001100"},
    {832, "0000001001101"},  {896, "0000001110010"},  {960, "0000001110011"},
    {1024, "0000001110100"}, {1088, "0000001110101"}, {1152, "0000001110110"},
    {1216, "0000001110111"}, {1280, "0000001010010"}, {1344, "0000001010011"},
    {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// T.4 Table 3: the extended make-up codes 1792-2560, the same for white and black runs.
inline constexpr CodeWord sharedMakeUp[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

// T.4 Table 4 (T.6 Table 1): the two-dimensional mode codes.
inline constexpr CodeWord modeCodes[] = {
    {uint16_t(Mode::pass), "0001"},
    {uint16_t(Mode::horizontal), "001"},
    {uint16_t(Mode::vertical0), "1"},
    {uint16_t(Mode::verticalRight1), "011"},
    {uint16_t(Mode::verticalRight2), "000011"},
    {uint16_t(Mode::verticalRight3), "0000011"},
    {uint16_t(Mode::verticalLeft1), "010"},
    {uint16_t(Mode::verticalLeft2), "000010"},
    {uint16_t(Mode::verticalLeft3), "0000010"},
    {uint16_t(Mode::extension), "0000001"},
};

// The end-of-line code: eleven 0 bits and a 1. Fill bits (more 0 bits) may come before it.
inline constexpr const char* eolBits = "000000000001";
inline constexpr unsigned eolZeros = 11;

// The longest run any make-up code adds, and the make-up step: runs of 64 and more are coded
// as make-up codes followed by one terminating code.
inline constexpr uint32_t largestMakeUp = 2560;
inline constexpr uint32_t makeUpStep = 64;

template <size_t N>
constexpr size_t rowCount(const CodeWord (&)[N])
{
    return N;
}

}  // namespace qvdecode::fax

#endif
