/*
 * Turns a picture into a fax stream in the coding and options asked for. encodeFax reduces each
 * row to the positions where its colour changes, and a one- or two-dimensional row coder turns
 * those into code words, kept as strings of 0 and 1 that BitWriter packs into bytes. The changes
 * of the row just coded stay as the reference for the next, so rows must be coded from the top
 * down. Bit order is reversed last, over the finished bytes.
 */
#include "fax_encoder.h"

#include <cstdlib>

#include "decode/fax/fax_codes.h"

namespace fax = qvdecode::fax;
using qvdecode::FaxCoding;

namespace {

class BitWriter {
public:
    void put(const char* bits)
    {
        for (const char* c = bits; *c != '\0'; ++c) bit(*c == '1');
    }
    void bit(bool one)
    {
        // A byte is added as 0 when its first bit comes, so a 0 bit only needs counting. With
        // count_ at 10, a 1 bit sets 0x20 in the second byte.
        if (count_ % 8 == 0) bytes_.push_back(0);
        if (one) bytes_.back() |= uint8_t(0x80u >> (count_ % 8));
        ++count_;
    }
    void align()
    {
        while (count_ % 8 != 0) bit(false);
    }
    // 0 bits so that a code of length bits written next ends on a byte.
    void fillBefore(unsigned length)
    {
        while ((count_ + length) % 8 != 0) bit(false);
    }
    // Call this last: the bytes are moved out but count_ stays where it was.
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    uint64_t count_ = 0;
};

const char* codeFor(const fax::CodeWord* rows, size_t n, uint32_t value)
{
    for (size_t k = 0; k < n; ++k)
        if (rows[k].value == value) return rows[k].bits;
    std::abort();
}

template <size_t N>
const char* codeFor(const fax::CodeWord (&rows)[N], uint32_t value)
{
    return codeFor(rows, N, value);
}

const char* modeCode(fax::Mode m) { return codeFor(fax::modeCodes, uint32_t(m)); }

// A row's changing elements from its pixels, closed with three entries of width.
std::vector<uint32_t> changesOf(const Bilevel& p, uint32_t y)
{
    std::vector<uint32_t> c;
    bool colour = false;
    for (uint32_t x = 0; x < p.width; ++x)
        if (p.black(x, y) != colour) {
            c.push_back(x);
            colour = !colour;
        }
    // Entries at even indexes turn to black, so a row starting with black has 0 first: #..## gives
    // 0, 1, 3, 5, 5, 5. Three closing entries are needed because the search for b1 may step over
    // one to match the colour, and b2 is read after it.
    c.insert(c.end(), 3, p.width);
    return c;
}

void putRun(BitWriter& w, uint32_t run, bool black)
{
    for (const char* code : runCodes(run, black)) w.put(code);
}

void oneDimensionalRow(BitWriter& w, const std::vector<uint32_t>& cur, uint32_t width)
{
    uint32_t x = 0;
    bool black = false;
    for (size_t k = 0; x < width; ++k) {
        const uint32_t end = cur[k];
        putRun(w, end - x, black);
        x = end;
        black = !black;
    }
}

// T.4 4.2.1.3.4, the coding procedure.
void twoDimensionalRow(BitWriter& w, const std::vector<uint32_t>& ref,
                       const std::vector<uint32_t>& cur, uint32_t width)
{
    // Starts before the first pixel so that a change at 0 still counts as right of a0.
    int64_t a0 = -1;
    bool black = false;
    while (a0 < int64_t{width}) {
        size_t ci = 0;
        while (int64_t{cur[ci]} <= a0) ++ci;
        const uint32_t a1 = cur[ci];
        // Searched from the start each time, because a vertical left code can put a0 before
        // changes of ref already passed.
        size_t ri = 0;
        while (int64_t{ref[ri]} <= a0 || (ri & 1) != size_t(black)) ++ri;
        const uint32_t b1 = ref[ri], b2 = ref[ri + 1];
        const uint32_t start = a0 < 0 ? 0 : uint32_t(a0);
        if (b2 < a1) {
            w.put(modeCode(fax::Mode::pass));
            a0 = b2;
        } else if (std::abs(int64_t{a1} - int64_t{b1}) <= 3) {
            static const fax::Mode byOffset[] = {
                fax::Mode::verticalLeft3, fax::Mode::verticalLeft2,  fax::Mode::verticalLeft1,
                fax::Mode::vertical0,     fax::Mode::verticalRight1, fax::Mode::verticalRight2,
                fax::Mode::verticalRight3};
            w.put(modeCode(byOffset[int64_t{a1} - int64_t{b1} + 3]));
            a0 = a1;
            black = !black;
        } else {
            const uint32_t a2 = cur[ci + 1];
            w.put(modeCode(fax::Mode::horizontal));
            putRun(w, a1 - start, black);
            putRun(w, a2 - a1, !black);
            a0 = a2;
        }
    }
}

}  // namespace

std::vector<const char*> runCodes(uint32_t run, bool black)
{
    std::vector<const char*> codes;
    // A run of exactly 2560 skips this loop and is written below as its make-up code and a
    // terminating 0. A run of 2700 gives 2560, then 128, then 12.
    while (run > fax::largestMakeUp) {
        codes.push_back(codeFor(fax::sharedMakeUp, fax::largestMakeUp));
        run -= fax::largestMakeUp;
    }
    if (run >= fax::makeUpStep) {
        const uint32_t makeUp = run / fax::makeUpStep * fax::makeUpStep;
        codes.push_back(makeUp > 1728 ? codeFor(fax::sharedMakeUp, makeUp)
                        : black       ? codeFor(fax::blackMakeUp, makeUp)
                                      : codeFor(fax::whiteMakeUp, makeUp));
        run -= makeUp;
    }
    codes.push_back(black ? codeFor(fax::blackTerminating, run)
                          : codeFor(fax::whiteTerminating, run));
    return codes;
}

qvdecode::FaxFormat FaxEncoding::format(uint32_t width) const
{
    qvdecode::FaxFormat f;
    f.coding = coding;
    f.width = width;
    f.twoDimensional = twoDimensional;
    f.fillBits = fillBits;
    f.rowsByteAligned = rowsByteAligned;
    f.reverseBits = reverseBits;
    return f;
}

std::vector<uint8_t> encodeFax(const Bilevel& picture, const FaxEncoding& e)
{
    BitWriter w;
    std::vector<uint32_t> ref(3, picture.width);
    // tag is -1 for no tag bit, 1 before a one-dimensional row and 0 before a two-dimensional one.
    // The fill counts only the 12 bits of the EOL, so the tag opens the next byte: after 5 bits, 7
    // zeros make the EOL end at bit 24.
    auto eol = [&](int tag) {
        if (e.fillBits) w.fillBefore(12);
        w.put(fax::eolBits);
        if (tag >= 0) w.bit(tag == 1);
    };
    for (uint32_t y = 0; y < picture.height; ++y) {
        const std::vector<uint32_t> cur = changesOf(picture, y);
        switch (e.coding) {
        case FaxCoding::modifiedHuffman:
            w.align();
            oneDimensionalRow(w, cur, picture.width);
            break;
        case FaxCoding::t4: {
            const bool twoD = e.twoDimensional && y % e.k != 0;
            eol(e.twoDimensional ? (twoD ? 0 : 1) : -1);
            if (e.rowsByteAligned) w.align();
            if (twoD) twoDimensionalRow(w, ref, cur, picture.width);
            else oneDimensionalRow(w, cur, picture.width);
            break;
        }
        case FaxCoding::t6:
            if (e.rowsByteAligned) w.align();
            twoDimensionalRow(w, ref, cur, picture.width);
            break;
        }
        ref = cur;
    }
    if (e.endCodes && e.coding == FaxCoding::t4)
        for (int k = 0; k < 6; ++k) eol(e.twoDimensional ? 1 : -1);
    if (e.endCodes && e.coding == FaxCoding::t6)
        for (int k = 0; k < 2; ++k) w.put(fax::eolBits);
    std::vector<uint8_t> bytes = w.take();
    if (e.reverseBits)
        for (uint8_t& b : bytes) {
            uint8_t r = 0;
            // Takes the lowest bit of b first, so it ends up highest: 0x8E becomes 0x71.
            for (int i = 0; i < 8; ++i) r = uint8_t(r << 1 | (b >> i & 1));
            b = r;
        }
    return bytes;
}
