// What kind of value each getInfo answer carries in its slot, as the interfaces define the keys:
// the one table the host's outputs and the tests' demanding host read answers by.
#ifndef HOST_SESSION_ANSWER_KINDS_H
#define HOST_SESSION_ANSWER_KINDS_H

#include <stdint.h>

enum class AnswerKind {
    Integer,     // slot.integer
    Real,        // slot.real
    Text,        // slot.pointer: a NUL-ended text (Latin-1), or null
    BlockArray,  // slot.pointer: one 32-bit value per strip or tile, or null
    ColorMap     // slot.pointer: 3 x 2^BitsPerSample 16-bit entries, or null
};

constexpr AnswerKind answerKind(uint32_t key)
{
    switch (key) {
    case 259:                                 // Compression, named
    case 269:                                 // DocumentName
    case 270:                                 // ImageDescription
    case 271:                                 // Make
    case 272:                                 // Model
    case 285:                                 // PageName
    case 305:                                 // Software
    case 306:                                 // DateTime
    case 315:                                 // Artist
    case 316: return AnswerKind::Text;        // HostComputer
    case 282:                                 // XResolution
    case 283:                                 // YResolution
    case 286:                                 // XPosition
    case 287: return AnswerKind::Real;        // YPosition
    case 273:                                 // StripOffsets
    case 279:                                 // StripByteCounts
    case 324:                                 // TileOffsets
    case 325: return AnswerKind::BlockArray;  // TileByteCounts
    case 320: return AnswerKind::ColorMap;
    default: return AnswerKind::Integer;
    }
}

#endif
