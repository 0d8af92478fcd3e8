// No standard library here: this file is also compiled freestanding, in Microsoft mode.
#include "host/session/module_walk.h"

namespace {

// A file that steps to a new page forever is walked this far.
const int MAX_VISITS = 100000;

// Gives fallback only when the key is unanswered; an answered 0 comes back as 0, so callers that
// divide check for it themselves.
uint32_t integerOr(QvImageReader* reader, uint32_t key, uint32_t fallback)
{
    QvInfoSlot slot;
    return qvAsk(reader, key, &slot) ? slot.integer : fallback;
}

}  // namespace

int32_t qvAsk(QvImageReader* reader, uint32_t key, QvInfoSlot* slot)
{
    *slot = QvInfoSlot();
    return reader->getInfo(key, slot) == 1;
}

void qvVisitImages(QvImageReader* reader, void (*visit)(void*, int32_t, int32_t), void* context)
{
    int32_t page = reader->stepPages(0);
    visit(context, page, 0);
    // Counts from 1 because the current page was visited before the loop.
    for (int visits = 1; visits < MAX_VISITS; ++visits) {
        const int32_t next = reader->stepPages(1);
        if (next == page) break;
        page = next;
        visit(context, page, 0);
    }
    reader->stepPages(-2147483647);
    // Asked before another image is selected, since the same width is what selects the full image
    // again afterwards.
    const uint32_t fullWidth = integerOr(reader, 256, 0);
    const uint32_t reducedWidth = 0;
    if (reader->selectSubfile(256, &reducedWidth) == 1) {
        QvInfoSlot type;
        // Being selected is not enough: the image is visited as reduced only when bit 0 of its
        // answer to 254 is set.
        if (qvAsk(reader, 254, &type) && (type.integer & 1))
            visit(context, reader->stepPages(0), 1);
        reader->selectSubfile(256, &fullWidth);
    }
}

uint64_t qvBlockCount(QvImageReader* reader)
{
    const uint64_t width = integerOr(reader, 256, 0);
    const uint64_t length = integerOr(reader, 257, 0);
    uint64_t count;
    if (integerOr(reader, QV_KEY_STORED_IN_STRIPS, 1) == 0) {
        const uint64_t tileWidth = integerOr(reader, 322, 0);
        const uint64_t tileLength = integerOr(reader, 323, 0);
        if (width == 0 || length == 0 || tileWidth == 0 || tileLength == 0) return 0;
        // Both divisions round up, so tiles cut by an edge count: 1000 by 600 in tiles of 256 by
        // 256 gives 4 * 3 = 12.
        count = ((width + tileWidth - 1) / tileWidth) * ((length + tileLength - 1) / tileLength);
    } else {
        QvInfoSlot rows;
        const bool answered = qvAsk(reader, 278, &rows);
        if (length == 0) count = 0;
        else if (!answered || rows.integer == 0) count = 1;
        else count = (length + rows.integer - 1) / rows.integer;
    }
    // Samples stored apart have blocks of their own: 12 tiles with 3 samples make 36.
    if (integerOr(reader, 284, 1) == 2) count *= integerOr(reader, 277, 1);
    return count;
}

uint64_t qvRowBytes(QvImageReader* reader)
{
    const uint64_t bits = integerOr(reader, 258, 1);
    const uint64_t width = integerOr(reader, 256, 0);
    const uint64_t samples = integerOr(reader, 284, 1) == 1 ? integerOr(reader, 277, 1) : 1;
    // Rounded up to a whole byte: 10 pixels of one 1-bit sample take (10 + 7) / 8 = 2 bytes.
    return (bits * width * samples + 7) / 8;
}
