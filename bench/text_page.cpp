#include "text_page.h"

#include <cstdint>

namespace {

constexpr uint32_t PAGE_WIDTH = 2480, PAGE_HEIGHT = 3508;
constexpr uint32_t MARGIN = 300;                // one inch
constexpr uint32_t LINE_PITCH = 50;             // 12-point lines
constexpr uint32_t X_HEIGHT = 22, ASCENT = 32;  // letters and their ascenders
constexpr uint32_t LETTER_WIDTH = 22, LETTER_GAP = 4, WORD_GAP = 18;
constexpr uint32_t STROKE = 4;

class Random {
public:
    uint32_t next(uint32_t n)
    {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return uint32_t(state_ >> 33) % n;
    }

private:
    uint64_t state_ = 42;
};

void box(Bilevel& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    for (uint32_t y = y0; y < y1 && y < p.height; ++y)
        for (uint32_t x = x0; x < x1 && x < p.width; ++x) p.set(x, y, true);
}

// A letter whose baseline is at y: two to four strokes out of stems, bars, a bowl and a
// diagonal, some with an ascender or a descender, as the shapes of type are made.
void letter(Bilevel& p, Random& r, uint32_t x, uint32_t baseline)
{
    const uint32_t top = baseline - X_HEIGHT;
    const uint32_t strokes = 2 + r.next(3);
    for (uint32_t s = 0; s < strokes; ++s) {
        switch (r.next(7)) {
        case 0:
            box(p, x, baseline - (r.next(3) == 0 ? ASCENT : X_HEIGHT), x + STROKE, baseline);
            break;
        case 1:
            box(p, x + LETTER_WIDTH - STROKE, top, x + LETTER_WIDTH,
                baseline + (r.next(4) == 0 ? 10 : 0));
            break;
        case 2: box(p, x, top, x + LETTER_WIDTH, top + STROKE); break;
        case 3: box(p, x, baseline - STROKE, x + LETTER_WIDTH, baseline); break;
        case 4:
            box(p, x, top + X_HEIGHT / 2 - STROKE / 2, x + LETTER_WIDTH,
                top + X_HEIGHT / 2 + STROKE / 2);
            break;
        case 5:  // a bowl: a ring of the stroke's width
            for (uint32_t y = top; y < baseline; ++y)
                for (uint32_t dx = 0; dx < LETTER_WIDTH; ++dx) {
                    const int cx = int(dx) * 2 - int(LETTER_WIDTH) + 1,
                              cy = int(y - top) * 2 - int(X_HEIGHT) + 1;
                    const int d = cx * cx + cy * cy, outer = int(LETTER_WIDTH * LETTER_WIDTH);
                    const int inner =
                        int((LETTER_WIDTH - 2 * STROKE) * (LETTER_WIDTH - 2 * STROKE));
                    if (d <= outer && d >= inner) p.set(x + dx, y, true);
                }
            break;
        default:  // a diagonal from the top left to the bottom right
            for (uint32_t y = top; y < baseline; ++y) {
                const uint32_t at = x + (y - top) * (LETTER_WIDTH - STROKE) / X_HEIGHT;
                box(p, at, y, at + STROKE, y + 1);
            }
            break;
        }
    }
}

Bilevel makePage()
{
    Bilevel p(PAGE_WIDTH, PAGE_HEIGHT);
    Random r;
    const uint32_t right = PAGE_WIDTH - MARGIN;
    uint32_t lineInParagraph = 0;
    for (uint32_t baseline = MARGIN + ASCENT; baseline + LINE_PITCH < PAGE_HEIGHT - MARGIN;
         baseline += LINE_PITCH) {
        // A paragraph ends after 4 to 12 lines with a short line and a blank one.
        const bool lastLine = lineInParagraph >= 4 && r.next(8) == 0;
        const uint32_t end =
            lastLine ? MARGIN + (right - MARGIN) * (2 + r.next(6)) / 10 : right - r.next(120);
        uint32_t x = MARGIN + (lineInParagraph == 0 ? 100 : 0);
        for (;;) {
            const uint32_t letters = 2 + r.next(8);
            if (x + letters * (LETTER_WIDTH + LETTER_GAP) > end) break;
            for (uint32_t k = 0; k < letters; ++k, x += LETTER_WIDTH + LETTER_GAP)
                letter(p, r, x, baseline);
            x += WORD_GAP;
        }
        lineInParagraph = lastLine ? 0 : lineInParagraph + 1;
        if (lastLine) baseline += LINE_PITCH;
    }
    return p;
}

}  // namespace

const Bilevel& textPage()
{
    static const Bilevel page = makePage();
    return page;
}
