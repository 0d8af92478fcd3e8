// 32-bit only: the module's exports and objects behind stand-ins whose every operation is an
// assembly thunk (stack_thunks.S) that checks the stack pointer around the call into the
// module. The callee of a member call pops its arguments, so a declaration that disagrees with
// the module moves the caller's stack; a frame's epilogue would hide that from C++.
#ifndef TESTS_WINDOWS_MSVC_HOST_CHECKED_MODULE_H
#define TESTS_WINDOWS_MSVC_HOST_CHECKED_MODULE_H

#include "bridge.h"

// Exports whose calls, and the calls of every object they hand out, are checked.
QvModuleExports checkedExports(const QvModuleExports& module);

// A checked stand-in for a reader made by the module, whose operations are declared by
// argumentBytes (the bytes each slot's caller pushes) instead of the header; null when none.
void* checkedReader(QvImageReader* reader, const uint8_t* argumentBytes);

// The bytes the header's callers push for each slot of QvImageReader.
const unsigned READER_SLOTS = 16;
extern const uint8_t READER_ARGUMENT_BYTES[READER_SLOTS];

#endif
