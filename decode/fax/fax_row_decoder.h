// Decodes one row of fax data at a time into its changing elements: a one-dimensional row
// (runs of alternating colour, white first) or a two-dimensional row (modes against the row
// above), and finds the EOL codes that T.4 rows begin with.
#ifndef QV_DECODE_FAX_ROW_DECODER_H
#define QV_DECODE_FAX_ROW_DECODER_H

#include <cstdint>

#include "decode/fax/fax_bit_reader.h"
#include "decode/fax/fax_changes.h"

namespace qvdecode::fax {

enum class RowStatus : uint8_t {
    done,        // the row is complete (ended by an EOL before its width: the rest is white)
    notACode,    // bits that begin no code, or the data ended inside the row
    tooLong,     // runs that add up to more than the width
    outsideRow,  // a two-dimensional code pointing before the current pixel or past the end
    extension,   // the extension code: uncompressed mode, not decoded here
};

class RowDecoder {
public:
    RowDecoder(BitReader& bits, uint32_t width) : bits_(bits), width_(width) {}

    RowStatus oneDimensional(Changes& row);
    // reference: the row above, closed (Changes::close).
    RowStatus twoDimensional(const Changes& reference, Changes& row);

    // EOL: eleven or more 0 bits (fill bits included), then a 1.
    bool atEol();           // one is next; nothing consumed
    bool skipEol();         // consumes one if it is next
    bool findEol();         // consumes everything up to and including the next; false if none
    bool onlyZerosAhead();  // no 1 bit before the end of the data (the data just ended)

private:
    template <bool Black>
    bool readRun(uint32_t& run);
    // Consumes the 0 bits before the next 1 and counts them; false when the data ends first.
    bool skipZeros(uint64_t& zeros);
    RowStatus endedAtEol(Changes& row, uint32_t x, bool black);

    BitReader& bits_;
    uint32_t width_;
};

}  // namespace qvdecode::fax

#endif
