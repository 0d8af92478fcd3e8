// The module's image reader: one TIFF file opened over one host stream.
#ifndef SHELL_TIFF_IMAGE_READER_H
#define SHELL_TIFF_IMAGE_READER_H

#include <cstdint>

#include "deleting_destructor.h"
#include "qv_interfaces.h"

struct TiffFile;

class TiffImageReader final : public QvImageReader {
public:
    explicit TiffImageReader(QvStream* stream) : stream(stream) {}
    ~TiffImageReader();  // closes the reader
    TiffImageReader(const TiffImageReader&) = delete;
    TiffImageReader& operator=(const TiffImageReader&) = delete;

    void* destroy(unsigned flags) override { return destroyObject(this, flags); }
    int32_t open(int32_t request) override;
    int32_t close() override;
    int32_t hold() override;
    void release() override;
    uint32_t reservedA() override { return 0; }
    uint32_t reservedB() override { return 0; }
    int32_t stepPages(int32_t count) override;
    int32_t readRow(uint32_t row, void* buffer) override;
    int32_t readRawBlock(uint32_t number, void* buffer) override;
    int32_t getInfo(uint32_t key, void* out) override;
    uint32_t reservedC(uint32_t, uint32_t) override { return 0; }
    uint32_t reservedD(uint32_t, uint32_t, uint32_t) override { return 0; }
    int32_t selectSubfile(uint32_t key, const uint32_t* width) override;
    uint32_t reservedE(uint32_t) override { return 0; }
    QvPair* reservedF(QvPair* result) override
    {
        *result = QvPair{0, 0};
        return result;
    }

    // The number of pages of the whole file, at least 1; 0 when the stream cannot be held.
    // Leaves the first directory current.
    uint32_t countPages();

private:
    int32_t answerCompression(void* out);
    int32_t answerColorMap(void* out);
    int32_t answerBlockLength(uint32_t key, void* out);
    int32_t answerTag(uint32_t key, void* out);
    bool moveTo(int32_t directory);  // makes a directory current, page 1 for the first

    QvStream* stream;
    int32_t streamOpen = 0;
    int32_t reducedMode = 0;
    TiffFile* tiffFile = nullptr;
    // Written whole before it is handed out, so left unset until then: a reader is made for
    // every file a host looks at.
    char compressionText[60];
    uint32_t fullWidth = 0;
    int32_t pageNumber = 1;
    uint32_t pageCount = 0;
};

#endif
