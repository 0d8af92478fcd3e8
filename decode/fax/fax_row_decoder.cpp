#include "decode/fax/fax_row_decoder.h"

#include "decode/fax/fax_lookup.h"

namespace qvdecode::fax {

namespace {

// How far a vertical mode puts a1 from b1, by Mode.
constexpr int verticalOffset(Mode m)
{
    switch (m) {
    case Mode::verticalRight1: return 1;
    case Mode::verticalRight2: return 2;
    case Mode::verticalRight3: return 3;
    case Mode::verticalLeft1: return -1;
    case Mode::verticalLeft2: return -2;
    case Mode::verticalLeft3: return -3;
    default: return 0;
    }
}

}  // namespace

// One run: make-up codes, each adding a multiple of 64, then one terminating code.
template <bool Black>
bool RowDecoder::readRun(uint32_t& run)
{
    run = 0;
    for (;;) {
        bits_.ensure();
        const RunEntry e = Black ? blackLookup.entry[bits_.peek(blackPeekBits)]
                                 : whiteLookup.entry[bits_.peek(whitePeekBits)];
        const uint32_t r = entryRun(e);
        if (entryLength(e) == 0 || r == eolRun) return false;
        bits_.consume(entryLength(e));
        run += r;
        if (r < makeUpStep) return true;
        if (run > width_) return true;  // the caller finds it too long
    }
}

// An EOL where a code should be ends the row early: the rest of it is white.
RowStatus RowDecoder::endedAtEol(Changes& row, uint32_t x, bool black)
{
    if (!atEol()) return RowStatus::notACode;
    if (black) row.add(x);
    return RowStatus::done;
}

RowStatus RowDecoder::oneDimensional(Changes& row)
{
    row.count = 0;
    uint32_t x = 0;
    bool black = false;
    while (x < width_) {
        uint32_t run;
        if (!(black ? readRun<true>(run) : readRun<false>(run))) return endedAtEol(row, x, black);
        if (run > width_ - x) return RowStatus::tooLong;
        x += run;
        if (x < width_) row.add(x);
        black = !black;
    }
    return RowStatus::done;
}

// T.4 4.2.1.3 (T.6 2.2): a0 starts on an imaginary white pixel before the row, then sits on
// the first pixel of the run being coded; b1 is the first change of the reference row right of
// a0 to the colour opposite a0's, b2 the change after b1. The reference row's changes rise
// strictly, so the changes right of a0 start at one index ri that only moves on, and b1 is the
// change at ri or the one after, whichever has the right direction (even indices are changes
// to black).
RowStatus RowDecoder::twoDimensional(const Changes& reference, Changes& row)
{
    row.count = 0;
    const uint32_t* ref = reference.at;
    int64_t a0 = -1;
    uint32_t x = 0;  // the first pixel not yet decoded: a0, or 0 before the first code
    bool black = false;
    uint32_t ri = 0;
    while (x < width_) {
        bits_.ensure();
        const ModeEntry m = modeLookup.entry[bits_.peek(modePeekBits)];
        if (m == 0) return endedAtEol(row, x, black);
        const Mode mode = modeOf(m);
        if (mode == Mode::extension) return RowStatus::extension;
        bits_.consume(modeLength(m));
        while (int64_t{ref[ri]} <= a0) ++ri;
        const uint32_t b1 = ref[ri + ((ri & 1) ^ uint32_t(black))];
        if (mode == Mode::pass) {
            x = ref[ri + ((ri & 1) ^ uint32_t(black)) + 1];  // b2; the colour goes on
            a0 = x;
        } else if (mode == Mode::horizontal) {
            uint32_t first, second;
            if (!(black ? readRun<true>(first) : readRun<false>(first)))
                return endedAtEol(row, x, black);
            if (first > width_ - x) return RowStatus::tooLong;
            const uint32_t a1 = x + first;
            if (!(black ? readRun<false>(second) : readRun<true>(second)))
                return endedAtEol(row, x, black);
            if (second > width_ - a1) return RowStatus::tooLong;
            const uint32_t a2 = a1 + second;
            if (a1 < width_) row.add(a1);
            if (a2 < width_) row.add(a2);
            x = a2;
            a0 = a2;
        } else {
            const int64_t a1 = int64_t{b1} + verticalOffset(mode);
            if (a1 < int64_t{x} || a1 > int64_t{width_}) return RowStatus::outsideRow;
            x = uint32_t(a1);
            if (x < width_) row.add(x);
            a0 = x;
            black = !black;
        }
    }
    return RowStatus::done;
}

bool RowDecoder::skipZeros(uint64_t& zeros)
{
    zeros = 0;
    for (;;) {
        bits_.ensure();
        if (bits_.atEnd()) return false;
        const unsigned z = bits_.leadingZeros(32);
        if (z < 32) {  // past the end there are only 0 bits, so this 1 is the data's
            bits_.consume(z);
            zeros += z;
            return true;
        }
        bits_.consume(32);
        zeros += 32;
    }
}

bool RowDecoder::atEol()
{
    bits_.ensure();
    if (bits_.leadingZeros(eolZeros) < eolZeros) return false;
    const uint64_t start = bits_.position();
    uint64_t zeros;
    const bool found = skipZeros(zeros) && zeros >= eolZeros;
    bits_.moveTo(start);
    return found;
}

bool RowDecoder::skipEol()
{
    bits_.ensure();
    if (bits_.leadingZeros(eolZeros) < eolZeros) return false;
    const uint64_t start = bits_.position();
    uint64_t zeros;
    if (skipZeros(zeros) && zeros >= eolZeros) {
        bits_.consume(1);
        return true;
    }
    bits_.moveTo(start);
    return false;
}

bool RowDecoder::findEol()
{
    for (;;) {
        uint64_t zeros;
        if (!skipZeros(zeros)) return false;
        bits_.consume(1);
        if (zeros >= eolZeros) return true;
    }
}

bool RowDecoder::onlyZerosAhead()
{
    const uint64_t start = bits_.position();
    uint64_t zeros;
    const bool one = skipZeros(zeros);
    bits_.moveTo(start);
    return !one;
}

}  // namespace qvdecode::fax
