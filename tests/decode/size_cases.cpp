#include "size_cases.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using Bytes = std::vector<uint8_t>;

// One coding: a block of three rows and the rows it decodes to.
struct Coding {
    const char* name;
    const char* text;  // getInfo(259); null for Deflate, which the module does not name
    uint32_t width;
    uint32_t bitsPerSample;
    uint32_t predictor;
    uint32_t group3Options;
    Bytes block;
    size_t rowBytes;
    Bytes rows;
    bool fax() const { return bitsPerSample == 1; }
};

const Bytes PIXELS = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // three rows of four
const Bytes FAX_ROWS = {0x18, 0x18, 0x18};                     // "...##..." three times

Coding eightBit(const char* name, const char* text, uint32_t predictor, Bytes block)
{
    return {name, text, 4, 8, predictor, 0, std::move(block), 4, PIXELS};
}
Coding bilevel(const char* name, const char* text, uint32_t group3Options, Bytes block)
{
    return {name, text, 8, 1, 1, group3Options, std::move(block), 1, FAX_ROWS};
}

// Blocks written code by code: 8-bit rows of four pixels (the predicted ones hold the
// differences 1 1 1 1, 5 1 1 1, 9 1 1 1), bilevel rows of eight, each white 3, black 2,
// white 3 (T.4 two-dimensional and T.6 repeat the row with V0 codes).
std::vector<Coding> codings()
{
    const Bytes packBits = {0x0B, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes lzw = {0x80, 0x00, 0x40, 0x40, 0x30, 0x20, 0x14, 0x0C,
                       0x07, 0x04, 0x02, 0x41, 0x40, 0xB0, 0x64, 0x04};
    const Bytes lzwDifferences = {0x80, 0x00, 0x40, 0x20, 0x10, 0x08, 0x14, 0x02,
                                  0x01, 0x00, 0x82, 0x40, 0x20, 0x10, 0x0C, 0x04};
    const Bytes deflate = {0x78, 0x9C, 0x63, 0x64, 0x62, 0x66, 0x61, 0x65, 0x63, 0xE7,
                           0xE0, 0xE4, 0xE2, 0xE6, 0x01, 0x00, 0x01, 0x78, 0x00, 0x4F};
    const Bytes deflateDifferences = {0x78, 0x9C, 0x63, 0x64, 0x64, 0x64, 0x64, 0x05, 0x62,
                                      0x4E, 0x20, 0x06, 0x00, 0x00, 0x9A, 0x00, 0x19};
    return {
        eightBit("stored", "UNCOMPRESSED", 1, PIXELS),
        eightBit("PackBits", "MACPAINT PACKBITS", 1, packBits),
        eightBit("LZW", "TIFF LZW", 1, lzw),
        eightBit("LZW and the predictor", "TIFF LZW PREDICTOR", 2, lzwDifferences),
        eightBit("Deflate", nullptr, 1, deflate),
        eightBit("Deflate and the predictor", nullptr, 2, deflateDifferences),
        bilevel("Modified Huffman", "CCITT G3 1D BYTE-ALIGN", 0,
                {0x8E, 0x00, 0x8E, 0x00, 0x8E, 0x00}),
        bilevel("T.4", "CCITT G3 1D EOL LEAD-EOL", 0,
                {0x00, 0x18, 0xE0, 0x00, 0x63, 0x80, 0x01, 0x8E, 0x00}),
        bilevel("T.4 two-dimensional", "UNSUPPORTED", 1,
                {0x00, 0x1C, 0x70, 0x00, 0x2E, 0x00, 0x2E}),
        bilevel("T.6", "CCITT G4 2D", 0, {0x31, 0xFF}),
    };
}

enum class Expect {
    decodes,        // complete, every row as the block holds it
    noBuffer,       // unsupported: "no output buffer", nothing written
    tooLarge,       // unsupported: "the output's rows do not fit in memory", nothing written
    writesNothing,  // any result, the buffer untouched
    staysInside,    // any result, nothing written past the buffer
    tooWide,        // unsupported: "fax rows too wide for memory", nothing written
};

constexpr size_t NO_BUFFER = SIZE_MAX;
constexpr size_t SIZE_BITS = sizeof(size_t) * 8;

struct SizeCase {
    std::string name;
    size_t rowBytes;
    uint32_t rows;
    size_t buffer;  // bytes of the real buffer, or NO_BUFFER for a null pointer
    Expect expect;
    uint32_t width = 0;  // 0: the coding's own
    bool faxOnly = false;
};

std::vector<SizeCase> sizeCases(const Coding& c)
{
    const size_t row = c.rowBytes;
    const size_t SMALL = 64;  // the buffer a caller claiming a huge output really has
    std::vector<SizeCase> cases = {
        {"no rows, no buffer", row, 0, NO_BUFFER, Expect::decodes},
        {"no rows", row, 0, SMALL, Expect::decodes},
        {"rows, no buffer", row, 3, NO_BUFFER, Expect::noBuffer},
        {"rows of no bytes, no buffer", 0, 3, NO_BUFFER, Expect::noBuffer},
        {"rows of no bytes", 0, 3, SMALL, Expect::writesNothing},
        {"one row", row, 1, row, Expect::decodes},
        {"every row", row, 3, 3 * row, Expect::decodes},
        {"more rows than the block holds", row, 5, 5 * row, Expect::staysInside},
        {"rows longer than the pixels", row + 5, 3, 3 * (row + 5), Expect::staysInside},
        {"the widest rows the format allows", row, 3, 3 * row, Expect::staysInside, UINT32_MAX},
        {"rows of SIZE_MAX bytes, 2 of them", SIZE_MAX, 2, SMALL, Expect::tooLarge},
        {"2^" + std::to_string(SIZE_BITS - 1) + " + 2^20 bytes, 2 rows (2 MiB once wrapped)",
         (size_t{1} << (SIZE_BITS - 1)) + (size_t{1} << 20), 2, SMALL, Expect::tooLarge},
    };
    // A product just past SIZE_MAX for a few row counts; for 2 rows it is 2^SIZE_BITS, 0
    // once wrapped.
    for (uint32_t rows : {2u, 3u, 4097u, UINT32_MAX})
        cases.push_back(
            {"SIZE_MAX / " + std::to_string(rows) + " + 1 bytes, " + std::to_string(rows) + " rows",
             SIZE_MAX / rows + 1, rows, SMALL, Expect::tooLarge});
    if (SIZE_MAX == UINT32_MAX) {
        cases.push_back({"1 MiB rows, 4097 of them (1 MiB once wrapped)", size_t{1} << 20, 4097,
                         SMALL, Expect::tooLarge});
        // The row fits a size_t, the changing elements of such rows do not: refused before
        // anything is written (a 64-bit library allocates them).
        cases.push_back({"fax rows of 2^32 - 1 pixels", size_t{1} << 29, 1, SMALL, Expect::tooWide,
                         UINT32_MAX, true});
    }
    return cases;
}

constexpr uint8_t UNWRITTEN = 0xEE;
constexpr size_t GUARD = 256;  // bytes after the buffer that must stay UNWRITTEN

std::string describe(const QvdResult& r)
{
    static const char* const names[] = {"complete", "truncated", "corrupt", "unsupported"};
    std::string s = r.status < 4 ? names[r.status] : "status " + std::to_string(r.status);
    s += ", rows " + std::to_string(r.rowsComplete);
    if (r.reason != nullptr) s += " (" + std::string(r.reason) + ")";
    return s;
}

bool untouched(const Bytes& b, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (b[i] != UNWRITTEN) return false;
    return true;
}

void check(QvdDecodeBlockFunction decode, const Coding& c, const SizeCase& s,
           std::vector<std::string>& failures)
{
    const std::string name = std::string(c.name) + ", " + s.name + ": ";
    if (s.faxOnly && !c.fax()) return;
    QvdBlockFormat f;
    std::memset(&f, 0, sizeof f);
    f.size = sizeof f;
    f.compressionText = c.text;
    f.compressed = c.text == nullptr || std::strcmp(c.text, "UNCOMPRESSED") != 0;
    f.width = s.width != 0 ? s.width : c.width;
    f.samplesPerPixel = 1;
    f.bitsPerSample = c.bitsPerSample;
    f.predictor = c.predictor;
    f.group3Options = c.group3Options;
    f.fillOrder = 1;

    const bool buffered = s.buffer != NO_BUFFER;
    const size_t have = buffered ? s.buffer : 0;
    Bytes out(have + GUARD, UNWRITTEN);
    const Bytes in(c.block);  // a buffer of its own size, so that a read past it is caught
    QvdResult r;
    std::memset(&r, 0xA5, sizeof r);
    r.size = sizeof r;
    const uint32_t status =
        decode(&f, in.data(), in.size(), buffered ? out.data() : nullptr, s.rowBytes, s.rows, &r);

    auto fail = [&](const std::string& what) {
        failures.push_back(name + what + "; got " + describe(r));
    };
    if (status != r.status) fail("the status returned is not the result's");
    if (!untouched(out, have, out.size())) fail("written past the buffer");
    auto refused = [&](const char* reason) {
        if (r.status != QVD_UNSUPPORTED || r.rowsComplete != 0 || r.reason == nullptr ||
            std::strcmp(r.reason, reason) != 0)
            fail(std::string("expected unsupported, rows 0 (") + reason + ")");
        if (!untouched(out, 0, have)) fail("written into the buffer");
    };
    switch (s.expect) {
    case Expect::decodes: {
        if (r.status != QVD_COMPLETE || r.rowsComplete != s.rows) fail("expected complete");
        const size_t bytes = s.rowBytes * s.rows;
        if (bytes > have) {
            fail("the case's buffer is too small for it");
        } else if (!std::equal(out.begin(), out.begin() + static_cast<ptrdiff_t>(bytes),
                               c.rows.begin())) {
            fail("rows other than the block holds");
        } else if (!untouched(out, bytes, have)) {
            fail("written past its rows");
        }
        break;
    }
    case Expect::noBuffer: refused("no output buffer"); break;
    case Expect::tooLarge: refused("the output's rows do not fit in memory"); break;
    case Expect::tooWide: refused("fax rows too wide for memory"); break;
    case Expect::writesNothing:
        if (!untouched(out, 0, have)) fail("written into a buffer of no rows' bytes");
        break;
    case Expect::staysInside:
        if (r.status > QVD_UNSUPPORTED || r.rowsComplete > s.rows) fail("a result out of range");
        break;
    }
}

}  // namespace

std::vector<std::string> checkSizeCases(QvdDecodeBlockFunction decode)
{
    std::vector<std::string> failures;
    for (const Coding& c : codings())
        for (const SizeCase& s : sizeCases(c)) check(decode, c, s, failures);
    return failures;
}
