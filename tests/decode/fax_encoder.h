// Fax encoders of the tests and benchmarks: Modified Huffman, T.4 one- and two-dimensional
// and T.6, with the options the decoder reads. They share the decoder's code rows
// (decode/fax/fax_codes.h), so a misreading of the ITU-T tables would show in both; the
// hand-written fixtures guard against that.
#ifndef TESTS_DECODE_FAX_ENCODER_H
#define TESTS_DECODE_FAX_ENCODER_H

#include <cstdint>
#include <vector>

#include "decode/decoders.h"
#include "fax_test_support.h"

struct FaxEncoding {
    qvdecode::FaxCoding coding = qvdecode::FaxCoding::t6;
    bool twoDimensional = false;   // T.4: rows after the first of each group of k coded in 2D
    uint32_t k = 4;                // T.4 2D: one one-dimensional row in every k
    bool fillBits = false;         // T.4: 0 bits before each EOL so that it ends on a byte
    bool rowsByteAligned = false;  // T.4 and T.6: each row's codes start on a byte
    bool reverseBits = false;      // FillOrder 2
    bool endCodes = true;          // RTC after a T.4 page, EOFB after a T.6 page

    // The decoder's format for data coded so.
    qvdecode::FaxFormat format(uint32_t width) const;
};

std::vector<uint8_t> encodeFax(const Bilevel& picture, const FaxEncoding& encoding);

// The bits of one run as a coder writes it: make-up codes (2560 as often as needed), then a
// terminating code. For tests that build streams code by code.
std::vector<const char*> runCodes(uint32_t run, bool black);

#endif
