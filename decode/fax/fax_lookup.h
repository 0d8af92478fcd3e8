// The decoder's lookups, built at compile time from the rows of fax_codes.h: peek the next
// bits of the stream, index a table, and one entry gives the code's length and its meaning.
// The white table is indexed by 12 bits (the longest white code, and EOL), the black table by
// 13 bits (the longest black code), the mode table by 7 bits.
#ifndef QV_DECODE_FAX_LOOKUP_H
#define QV_DECODE_FAX_LOOKUP_H

#include <cstdint>

#include "decode/fax/fax_codes.h"

namespace qvdecode::fax {

// A run table entry: the code length in the top 4 bits (0: no code starts with these bits),
// the run in the low 12. Runs below 64 are terminating codes; EOL has its own run value.
using RunEntry = uint16_t;
inline constexpr uint16_t eolRun = 0xFFF;
constexpr unsigned entryLength(RunEntry e) { return e >> 12; }
constexpr uint32_t entryRun(RunEntry e) { return e & 0xFFFu; }

inline constexpr unsigned whitePeekBits = 12;
inline constexpr unsigned blackPeekBits = 13;
inline constexpr unsigned modePeekBits = 7;

constexpr unsigned bitLength(const char* bits)
{
    unsigned n = 0;
    while (bits[n] != '\0') ++n;
    return n;
}

constexpr uint32_t bitValue(const char* bits)
{
    uint32_t v = 0;
    for (unsigned i = 0; bits[i] != '\0'; ++i) v = v << 1 | uint32_t(bits[i] == '1');
    return v;
}

template <unsigned PeekBits, class Entry>
struct Lookup {
    Entry entry[1u << PeekBits] = {};
    bool overlap = false;  // two rows claim the same bits: not a prefix code

    // Every index whose first bits are the code's gets the entry.
    constexpr void add(const char* bits, Entry e)
    {
        const unsigned length = bitLength(bits);
        const uint32_t first = bitValue(bits) << (PeekBits - length);
        for (uint32_t i = 0; i < (1u << (PeekBits - length)); ++i) {
            if (entry[first + i] != 0) overlap = true;
            entry[first + i] = e;
        }
    }
    template <size_t N>
    constexpr void addRuns(const CodeWord (&rows)[N])
    {
        for (const CodeWord& row : rows)
            add(row.bits, Entry(bitLength(row.bits) << 12 | row.value));
    }
};

using RunLookupWhite = Lookup<whitePeekBits, RunEntry>;
using RunLookupBlack = Lookup<blackPeekBits, RunEntry>;

template <class Table>
constexpr Table makeRunLookup(bool white)
{
    Table t{};
    if (white) {
        t.addRuns(whiteTerminating);
        t.addRuns(whiteMakeUp);
    } else {
        t.addRuns(blackTerminating);
        t.addRuns(blackMakeUp);
    }
    t.addRuns(sharedMakeUp);
    t.add(eolBits, RunEntry(bitLength(eolBits) << 12 | eolRun));
    return t;
}

inline constexpr RunLookupWhite whiteLookup = makeRunLookup<RunLookupWhite>(true);
inline constexpr RunLookupBlack blackLookup = makeRunLookup<RunLookupBlack>(false);
static_assert(!whiteLookup.overlap && !blackLookup.overlap, "the run codes are not a prefix code");

// A mode table entry: the code length in the top 4 bits (0: not a mode code; 0000000 starts an
// EOL or is invalid), the Mode in the low 4.
using ModeEntry = uint8_t;
constexpr unsigned modeLength(ModeEntry e) { return e >> 4; }
constexpr Mode modeOf(ModeEntry e) { return Mode(e & 0xF); }

constexpr Lookup<modePeekBits, ModeEntry> makeModeLookup()
{
    Lookup<modePeekBits, ModeEntry> t{};
    for (const CodeWord& row : modeCodes)
        t.add(row.bits, ModeEntry(bitLength(row.bits) << 4 | row.value));
    return t;
}
inline constexpr Lookup<modePeekBits, ModeEntry> modeLookup = makeModeLookup();
static_assert(!modeLookup.overlap, "the mode codes are not a prefix code");

}  // namespace qvdecode::fax

#endif
