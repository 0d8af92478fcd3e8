// The code rows of decode/fax/fax_codes.h against the reference transcription of the ITU-T
// tables, row by row both ways, and the lookups built from them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "decode/fax/fax_codes.h"
#include "decode/fax/fax_lookup.h"
#include "fax_encoder.h"

namespace {

namespace fax = qvdecode::fax;

// colour,kind,value -> bits, as the reference file names them.
using CodeRows = std::map<std::string, std::string>;

const std::string referencePath = std::string(QV_SHARED_REFERENCE_DIR) + "/ccitt_codes.csv";

// Reads the reference file into a map, skipping blank lines and lines that begin with '#'. The
// first line left is the column header and is dropped too.
CodeRows referenceRows()
{
    CodeRows rows;
    std::ifstream in(referencePath);
    if (!in) {
        // An ASSERT macro returns without a value and so cannot be used in a function returning
        // rows. The failure is recorded here and the caller stops on the empty map.
        ADD_FAILURE() << "the reference code table " << referencePath
                      << " is missing or unreadable";
        return rows;
    }
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        // The key keeps its own commas, so the split is at the last one:
        // "white,terminating,5,1100" gives the key "white,terminating,5" and the bits "1100".
        const size_t last = line.rfind(',');
        rows[line.substr(0, last)] = line.substr(last + 1);
    }
    return rows;
}

// The names are indexed by the mode's value, so their order must follow the values in modeCodes,
// and a mode must be below 10.
const char* modeName(uint16_t mode)
{
    static const char* names[] = {"P", "H", "V0", "VR1", "VR2", "VR3", "VL1", "VL2", "VL3", "EXT"};
    return names[mode];
}

CodeRows ourRows()
{
    CodeRows rows;
    // Generic over the table type, so that tables of different lengths can be passed. A white
    // make-up row of 128 gets the key "white,makeup,128".
    auto add = [&](const char* prefix, const auto& table) {
        for (const fax::CodeWord& row : table) rows[prefix + std::to_string(row.value)] = row.bits;
    };
    add("white,terminating,", fax::whiteTerminating);
    add("black,terminating,", fax::blackTerminating);
    add("white,makeup,", fax::whiteMakeUp);
    add("black,makeup,", fax::blackMakeUp);
    add("both,makeup,", fax::sharedMakeUp);
    for (const fax::CodeWord& row : fax::modeCodes)
        rows[std::string("none,mode,") + modeName(row.value)] = row.bits;
    rows["none,eol,EOL"] = fax::eolBits;
    return rows;
}

TEST(FaxCodes, EveryRowMatchesTheReferenceBothWays)
{
    const CodeRows reference = referenceRows();
    ASSERT_FALSE(reference.empty()) << "no code rows read from " << referencePath;
    const CodeRows ours = ourRows();
    // Checked before the comparison, so a reference file with rows lost, or with repeated keys
    // that the map has merged, stops the test here.
    ASSERT_EQ(reference.size(), 206u);  // 64 + 64 + 27 + 27 + 13 run codes, 10 modes, EOL
    for (const auto& [key, bits] : reference) {
        const auto found = ours.find(key);
        if (found == ours.end()) ADD_FAILURE() << key << " is missing";
        else EXPECT_EQ(found->second, bits) << key;
    }
    // The loop above has compared the bits of the shared keys; what remains is to find rows of
    // ours that the reference lacks.
    for (const auto& [key, bits] : ours)
        EXPECT_EQ(reference.count(key), 1u) << key << " is not in the reference";
}

// Every run a coder may write, 0 to well past the largest make-up code, read back through the
// lookups code by code: each code is found whole, with its length, in the right colour.
TEST(FaxCodes, LookupsReadEveryRunBack)
{
    for (bool black : {false, true}) {
        // With a largest make-up code of 2560 the last run is 7750 = 3 * 2560 + 64 + 6, which
        // takes repeated large codes, a smaller one and a terminating code.
        for (uint32_t run = 0; run <= 3 * fax::largestMakeUp + 70; ++run) {
            uint32_t total = 0;
            for (const char* bits : runCodes(run, black)) {
                const unsigned peek = black ? fax::blackPeekBits : fax::whitePeekBits;
                const unsigned length = fax::bitLength(bits);
                // Moves the code to the top of the peeked bits, with zeros after it, as a decoder
                // would see it at the front of its input. White 5 is 1100, so its index is 12 <<
                // (peek - 4).
                const uint32_t index = fax::bitValue(bits) << (peek - length);
                const fax::RunEntry e =
                    black ? fax::blackLookup.entry[index] : fax::whiteLookup.entry[index];
                ASSERT_EQ(fax::entryLength(e), length) << bits;
                total += fax::entryRun(e);
            }
            ASSERT_EQ(total, run) << (black ? "black " : "white ") << run;
        }
    }
}

TEST(FaxCodes, ModeLookupGivesEveryMode)
{
    for (const fax::CodeWord& row : fax::modeCodes) {
        const unsigned length = fax::bitLength(row.bits);
        const fax::ModeEntry e =
            fax::modeLookup.entry[fax::bitValue(row.bits) << (fax::modePeekBits - length)];
        EXPECT_EQ(fax::modeLength(e), length) << row.bits;
        EXPECT_EQ(uint16_t(fax::modeOf(e)), row.value) << row.bits;
    }
    // An EOL starts with eleven 0 bits, so a mode peek at one lands on entry 0. That entry must
    // stay empty for the decoder to tell it from a mode.
    EXPECT_EQ(fax::modeLookup.entry[0], 0) << "0000000 is no mode: an EOL or bad data";
}

}  // namespace
