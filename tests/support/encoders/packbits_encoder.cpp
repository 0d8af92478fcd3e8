/*
 * Packs the input greedily, one row after another into a shared output, so that no packet crosses
 * a row end when a row size is given.
 */
#include "packbits_encoder.h"

namespace {

void encodeSpan(const uint8_t* p, size_t n, std::vector<uint8_t>& out)
{
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && p[i + run] == p[i]) ++run;
        if (run >= 3) {
            // The header is 1 - run as a signed byte: 3 gives 254, 128 gives 129.
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(p[i]);
            i += run;
            continue;
        }
        // A literal up to the next run of three.
        size_t end = i;
        while (end < n && end - i < 128) {
            if (end + 2 < n && p[end] == p[end + 1] && p[end] == p[end + 2]) break;
            ++end;
        }
        // The run at i was below three, so the literal holds at least one byte and its header
        // stays within 0 to 127.
        out.push_back(static_cast<uint8_t>(end - i - 1));
        out.insert(out.end(), p + i, p + end);
        i = end;
    }
}

}  // namespace

std::vector<uint8_t> encodePackBits(const uint8_t* data, size_t size, size_t rowBytes)
{
    std::vector<uint8_t> out;
    if (rowBytes == 0) rowBytes = size;
    for (size_t at = 0; at < size; at += rowBytes)
        encodeSpan(data + at, size - at < rowBytes ? size - at : rowBytes, out);
    return out;
}
