// The module's file analyzer: recognises TIFF streams by their byte-order mark.
#ifndef SHELL_TIFF_FILE_ANALYZER_H
#define SHELL_TIFF_FILE_ANALYZER_H

#include "deleting_destructor.h"
#include "qv_interfaces.h"

// Holds no state: one analyzer serves any number of streams, on any thread.
class TiffFileAnalyzer final : public QvFileAnalyzer {
public:
    void* destroy(unsigned flags) override { return destroyObject(this, flags); }
    int32_t identify(QvStream* stream, const char* typeName) override;
    QvImageReader* createReader(QvStream* stream) override;
    uint32_t reservedA(uint32_t) override { return 0; }
    const char* typeName() override;
    uint32_t reservedB() override { return 0; }
    const char* description() override;
    const char* const* extensions() override;
    const char* notice() override;
};

#endif
