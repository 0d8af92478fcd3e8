// decodeFax: Modified Huffman, T.4 (one- and two-dimensional) and T.6 pages, row by row.
//
// Where rows start: a Modified Huffman row on a byte; a T.4 row after its EOL (any number of
// fill bits may precede the EOL, so Group3Options bit 2 needs no handling of its own; in
// two-dimensional T.4 the bit after the EOL says how the row is coded); a T.6 row right after
// the previous one. With rowsByteAligned a T.4 or T.6 row starts on the next byte, after the
// EOL where there is one. The page ends at an EOL where a row should begin (T.4's RTC, T.6's
// EOFB): if the output wants more rows, the result is truncated. A row is only complete if its
// codes lie wholly inside the data.
//
// Scratch: two arrays of changing elements of (width + 3) entries, allocated once per call.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "decode/block_size.h"
#include "decode/decoders.h"
#include "decode/fax/fax_bit_reader.h"
#include "decode/fax/fax_changes.h"
#include "decode/fax/fax_lookup.h"
#include "decode/fax/fax_row_decoder.h"

namespace qvdecode {

namespace {

using fax::BitReader;
using fax::Changes;
using fax::RowDecoder;
using fax::RowStatus;

const char* reasonFor(RowStatus s)
{
    switch (s) {
    case RowStatus::notACode: return "bits that begin no fax code";
    case RowStatus::tooLong: return "fax runs longer than the row";
    case RowStatus::outsideRow: return "a two-dimensional fax code pointing outside the row";
    case RowStatus::extension: return "uncompressed mode (the fax extension code)";
    case RowStatus::done: break;
    }
    return "a fax row without its EOL";
}

class PageDecoder {
public:
    // scratch: two arrays of rowEntries each.
    PageDecoder(const FaxFormat& format, InputBytes in, OutputRows out, uint32_t* scratch,
                size_t rowEntries)
        : format_(format), out_(out), bits_(in, format.reverseBits), rows_(bits_, format.width)
    {
        reference_.at = scratch;
        current_.at = scratch + rowEntries;
        reference_.close(format.width);  // the row above the first: all white
    }

    DecodeResult modifiedHuffman()
    {
        for (uint32_t row = 0; row < out_.rows; ++row) {
            bits_.alignToByte();
            if (rows_.atEol()) return decodeTruncated(row);
            const RowStatus s = rows_.oneDimensional(current_);
            if (s != RowStatus::done) return failed(row, s);
            if (bits_.pastEnd()) return decodeTruncated(row);
            write(row);
        }
        return decodeComplete(out_.rows);
    }

    DecodeResult t6()
    {
        for (uint32_t row = 0; row < out_.rows; ++row) {
            const uint64_t start = bits_.position();
            if (format_.rowsByteAligned) bits_.alignToByte();
            if (rows_.atEol()) return decodeTruncated(row);  // EOFB
            const RowStatus s = rows_.twoDimensional(reference_, current_);
            if (s != RowStatus::done) {
                if (endOfPageAt(start)) return decodeTruncated(row);
                return failed(row, s);
            }
            if (bits_.pastEnd()) return decodeTruncated(row);
            write(row);
            nextReference();
        }
        return decodeComplete(out_.rows);
    }

    DecodeResult t4()
    {
        uint32_t badRows = 0;
        bool eolTaken = false;  // the search after a bad row consumed this row's EOL
        for (uint32_t row = 0; row < out_.rows; ++row) {
            const bool eol = eolTaken || rows_.skipEol();
            eolTaken = false;
            RowStatus s = RowStatus::done;
            bool twoDimensional = false;
            if (format_.twoDimensional) {
                bits_.ensure();
                if (!eol) {
                    s = RowStatus::notACode;  // no EOL, so no tag bit to say how the row is coded
                } else if (!bits_.atEnd()) {
                    twoDimensional = bits_.peek(1) == 0;  // the tag bit: 1 one-dimensional, 0 two
                    bits_.consume(1);
                }
            }
            const uint64_t start = bits_.position();
            if (format_.rowsByteAligned) bits_.alignToByte();
            if (eol && rows_.atEol()) return decodeTruncated(row, badRows);  // RTC
            if (s == RowStatus::done)
                s = twoDimensional ? rows_.twoDimensional(reference_, current_)
                                   : rows_.oneDimensional(current_);
            if (s == RowStatus::done && bits_.pastEnd()) return decodeTruncated(row, badRows);
            if (s == RowStatus::done) {
                write(row);
                nextReference();
                continue;
            }
            if (eol && endOfPageAt(start)) return decodeTruncated(row, badRows);
            if (endedEarly(s) || s == RowStatus::extension) return failed(row, s, badRows);
            // A bad row: as fax receivers do, show the row above again (white for the first)
            // and go on at the next EOL. The reference stays the row above, which it now equals.
            if (row + 1 < out_.rows) {
                if (!rows_.findEol()) return decodeCorrupt(row, reasonFor(s), badRows);
                eolTaken = true;
            }
            repeatRowAbove(row);
            ++badRows;
        }
        return decodeComplete(out_.rows, badRows);
    }

private:
    // The data ended inside the row: the decoder has read into the 0 bits past the end (a
    // code cut short can read as another code), or it met bits that begin no code where only
    // 0 bits follow, or too near the end for a whole code.
    bool endedEarly(RowStatus s)
    {
        if (bits_.pastEnd()) return true;
        if (s != RowStatus::notACode) return false;
        return bits_.position() + fax::blackPeekBits > bits_.totalBits() || rows_.onlyZerosAhead();
    }

    DecodeResult failed(uint32_t row, RowStatus s, uint32_t badRows = 0)
    {
        if (endedEarly(s)) return decodeTruncated(row, badRows);
        if (s == RowStatus::extension)
            return {DecodeStatus::unsupported, row, badRows, reasonFor(s)};
        return decodeCorrupt(row, reasonFor(s), badRows);
    }

    // With aligned rows, an EOL right after the previous row (before the padding) also ends
    // the page; only once the row has failed is it safe to say, since the padding and the
    // row's first code can look like one.
    bool endOfPageAt(uint64_t start)
    {
        if (!format_.rowsByteAligned) return false;
        const uint64_t failedAt = bits_.position();
        bits_.moveTo(start);
        const bool eol = rows_.atEol();
        bits_.moveTo(failedAt);
        return eol;
    }

    uint8_t* rowAt(uint32_t row) const { return out_.data + size_t{row} * out_.rowBytes; }

    void write(uint32_t row) { fax::writeRow(rowAt(row), out_.rowBytes, current_, format_.width); }

    void repeatRowAbove(uint32_t row)
    {
        if (row == 0) std::memset(rowAt(row), 0, out_.rowBytes);
        else std::memcpy(rowAt(row), rowAt(row - 1), out_.rowBytes);
    }

    void nextReference()
    {
        current_.close(format_.width);
        std::swap(reference_, current_);
    }

    const FaxFormat& format_;
    OutputRows out_;
    BitReader bits_;
    RowDecoder rows_;
    Changes reference_;
    Changes current_;
};

}  // namespace

DecodeResult decodeFax(const FaxFormat& format, InputBytes in, OutputRows out)
{
    if (format.uncompressedMode)
        return decodeUnsupported("uncompressed mode (the fax extension code)");
    if (format.width == 0) return decodeUnsupported("fax rows of no pixels");
    size_t bytes = 0;
    if (const char* refused = outputRefusal(out, bytes)) return decodeUnsupported(refused);
    if (out.rows == 0) return decodeComplete(0);
    if (out.rowBytes < (uint64_t{format.width} + 7) / 8)
        return decodeUnsupported("output rows shorter than the fax rows");
    // Two arrays of changing elements, each a row's width and the reference row's sentinels.
    const uint64_t rowEntries = uint64_t{format.width} + fax::changeSentinels;
    size_t entries = 0, scratchBytes = 0;
    if (!sizeProduct(rowEntries, 2, entries) ||
        !sizeProduct(entries, sizeof(uint32_t), scratchBytes))
        return decodeUnsupported("fax rows too wide for memory");
    std::unique_ptr<uint32_t[]> scratch(new (std::nothrow) uint32_t[entries]);
    if (!scratch) return decodeUnsupported("no memory for a fax row's changes");

    PageDecoder page(format, in, out, scratch.get(), static_cast<size_t>(rowEntries));
    switch (format.coding) {
    case FaxCoding::modifiedHuffman: return page.modifiedHuffman();
    case FaxCoding::t4: return page.t4();
    case FaxCoding::t6: return page.t6();
    }
    return decodeUnsupported("an unknown fax coding");
}

}  // namespace qvdecode
