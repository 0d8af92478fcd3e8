// What kind of value each getInfo answer carries in its slot, as the interfaces define the keys:
// the one table the host's outputs and the tests' demanding host read answers by.
#ifndef HOST_SESSION_ANSWER_KINDS_H
#define HOST_SESSION_ANSWER_KINDS_H

#include <stdint.h>

#include "shell/qv_interfaces.h"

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
    case QV_TAG_COMPRESSION:  // named
    case QV_TAG_DOCUMENT_NAME:
    case QV_TAG_IMAGE_DESCRIPTION:
    case QV_TAG_MAKE:
    case QV_TAG_MODEL:
    case QV_TAG_PAGE_NAME:
    case QV_TAG_SOFTWARE:
    case QV_TAG_DATE_TIME:
    case QV_TAG_ARTIST:
    case QV_TAG_HOST_COMPUTER: return AnswerKind::Text;
    case QV_TAG_X_RESOLUTION:
    case QV_TAG_Y_RESOLUTION:
    case QV_TAG_X_POSITION:
    case QV_TAG_Y_POSITION: return AnswerKind::Real;
    case QV_TAG_STRIP_OFFSETS:
    case QV_TAG_STRIP_BYTE_COUNTS:
    case QV_TAG_TILE_OFFSETS:
    case QV_TAG_TILE_BYTE_COUNTS: return AnswerKind::BlockArray;
    case QV_TAG_COLOR_MAP: return AnswerKind::ColorMap;
    default: return AnswerKind::Integer;
    }
}

#endif
