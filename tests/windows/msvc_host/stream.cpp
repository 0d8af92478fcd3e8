// The host's stream as a host compiled by Microsoft's compiler implements it, over the file
// that the MinGW half opened.
#include "bridged_stream.h"

int32_t BridgedStream::open(int32_t request) { return qvFileOpen(file_, request); }
int32_t BridgedStream::hold() { return qvFileHold(file_); }
uint32_t BridgedStream::read(void* buffer, uint32_t count)
{
    return qvFileRead(file_, buffer, count);
}
uint32_t BridgedStream::write(const void* buffer, uint32_t count)
{
    return qvFileWrite(file_, buffer, count);
}
uint32_t BridgedStream::seek(int32_t offset, int32_t whence)
{
    return qvFileSeek(file_, offset, whence);
}
void BridgedStream::release() { qvFileRelease(file_); }
int32_t BridgedStream::close() { return qvFileClose(file_); }
uint32_t BridgedStream::size() { return qvFileSize(file_); }
uint32_t BridgedStream::mode() { return qvFileMode(file_); }
