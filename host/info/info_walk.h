// The walk of `qvhost info` over a file: every call the host makes of the module and of its
// stream, in order, with each answer handed to a plain C callback. It uses no standard library
// and throws nothing, so that the same source builds into qvhost and, compiled as Microsoft's
// compiler compiles a host, into the test host that checks the DLL's binary contract.
#ifndef HOST_INFO_INFO_WALK_H
#define HOST_INFO_INFO_WALK_H

#include <stdint.h>

#include "host/session/module_walk.h"

extern "C" {

// A block's fate in QvInfoSink::block.
enum { QV_BLOCK_READ = 0, QV_BLOCK_FAILED = 1, QV_BLOCK_SKIPPED = 2 };

// What the walk finds, in the order it finds it. Texts and arrays are the module's, data the
// buffer's; both are valid during the call only.
struct QvInfoSink {
    void* context;
    void (*module)(void* context, const char* service, const char* kind);
    void (*analyzer)(void* context, const char* typeName, const char* description,
                     const char* const* extensions, const char* notice);
    void (*identified)(void* context, int32_t result);
    // pageCount is asked only when the reader opened.
    void (*opened)(void* context, int32_t opened, uint32_t pageCount);
    // One image: then its answers, its blocks, perhaps its rows, and imageEnd.
    void (*image)(void* context, int32_t page, int32_t reduced, int32_t compressed, uint64_t blocks,
                  uint32_t bitsPerSample);
    void (*answer)(void* context, uint32_t key, const QvInfoSlot* slot);  // answered keys only
    void (*block)(void* context, uint32_t bytes, int32_t fate, const void* data);
    void (*rows)(void* context, uint64_t rowBytes, int32_t skipped);
    void (*row)(void* context, const void* data, uint64_t bytes);  // each row read
    void (*rowsEnd)(void* context, uint64_t rowsRead);
    void (*imageEnd)(void* context);
    // Zeroed memory for one block or one row in *data (null for 0 bytes), valid until the
    // next call. 0: none, and the walk stops.
    int32_t (*buffer)(void* context, uint64_t bytes, void** data);
};

enum { QV_WALK_DONE = 0, QV_WALK_NO_ANALYZER, QV_WALK_NO_READER, QV_WALK_NO_BUFFER };

// Walks the file in stream: the module's texts, identify, a reader opened over the stream, and
// each image visited as qvVisitImages visits them. Destroys what it made. QV_WALK_DONE or why
// it stopped.
int32_t qvWalkInfo(const QvModuleExports* module, QvStream* stream, const QvInfoSink* sink);

}  // extern "C"

#endif
