// Where the test host's two halves meet, through C functions only: the part compiled as
// Microsoft's compiler compiles a host (the stream class, the walk, the stack check) and the
// part built by MinGW (files, JSON, the module's loading, the report).
#ifndef TESTS_WINDOWS_MSVC_HOST_BRIDGE_H
#define TESTS_WINDOWS_MSVC_HOST_BRIDGE_H

#include <stdint.h>

#include "host/info/info_walk.h"

extern "C" {

// Microsoft-mode side. qvMsDescribe calls the reserved operations of a reader over file, then
// walks the file as `qvhost info --json` does; the walk's result. qvMsMisdeclaredCall makes
// one call that pushes fewer bytes than the module's operation takes (32-bit only).
int32_t qvMsDescribe(const QvModuleExports* module, void* file, const QvInfoSink* sink);
void qvMsMisdeclaredCall(const QvModuleExports* module, void* file);

// MinGW side: the file behind the Microsoft-mode stream, one function per stream operation.
int32_t qvFileOpen(void* file, int32_t request);
int32_t qvFileHold(void* file);
uint32_t qvFileRead(void* file, void* buffer, uint32_t count);
uint32_t qvFileWrite(void* file, const void* buffer, uint32_t count);
uint32_t qvFileSeek(void* file, int32_t offset, int32_t whence);
void qvFileRelease(void* file);
int32_t qvFileClose(void* file);
uint32_t qvFileSize(void* file);
uint32_t qvFileMode(void* file);

// MinGW side: a broken promise of the module, reported on standard error; the host then exits 3.
void qvReportFault(const char* what);
// A call into the module that left the stack pointer bytes away from where the call's
// declaration leaves it; slot is the operation's slot, or -1 for an export.
void qvReportStackFault(const char* interfaceName, int32_t slot, int32_t bytes);

}  // extern "C"

#endif
