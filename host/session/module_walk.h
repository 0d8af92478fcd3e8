// The walk over a reader's images that every command of the host makes, and the geometry it
// works out from the answers: plain C, no standard library and nothing thrown, so that the test
// host compiled as Microsoft's compiler compiles a host builds it too.
#ifndef HOST_SESSION_MODULE_WALK_H
#define HOST_SESSION_MODULE_WALK_H

#include <stdint.h>

#include "shell/qv_interfaces.h"

extern "C" {

// The module's two exports.
struct QvModuleExports {
    const char* (*moduleIdentify)(int index);
    QvFileAnalyzer* (*newQvFileAnalyzer)();
};

// getInfo through a zeroed slot: 1 when answered.
int32_t qvAsk(QvImageReader* reader, uint32_t key, QvInfoSlot* slot);

// Visits the current directory, then each page stepPages(1) reaches, then the
// reduced-resolution image when there is one, with its page number and whether it is reduced.
void qvVisitImages(QvImageReader* reader,
                   void (*visit)(void* context, int32_t page, int32_t reduced), void* context);

// The number of strips or tiles of the current image, from its answered geometry.
uint64_t qvBlockCount(QvImageReader* reader);
// Bytes in one row as readRow writes it.
uint64_t qvRowBytes(QvImageReader* reader);

}  // extern "C"

#endif
