// Extreme output sizes for every coding through the decoders' C interface: no rows, one, rows
// of no bytes, no buffer, the widest rows, and rows x rowBytes that wrap size_t (at 32 and at
// 64 bits). Each call gets a real buffer with guard bytes after it, so that a write past it
// shows without AddressSanitizer too (under wine); a write far past it crashes. Shared by the
// native test and the Windows program that runs the cases against qvdecode.dll.
#ifndef TESTS_DECODE_SIZE_CASES_H
#define TESTS_DECODE_SIZE_CASES_H

#include <string>
#include <vector>

#include "decode/qv_decode.h"

// Every case through `decode`, the library's qvdDecodeBlock: one line for each broken
// expectation, none when all hold.
std::vector<std::string> checkSizeCases(QvdDecodeBlockFunction decode);

#endif
