// A small host of qvtiff.dll: opens the TIFF file named on its command line, and prints the
// module's description, then each page's size, sample layout, compression and the bytes of
// its first strip or tile. Exit status: 0 when it read the file, 1 when the module does not
// read it, 2 when the file or the DLL cannot be opened.
//
// Build with MSVC from the kit's folder (qvtiff.dll beside the program, of the same width):
//   cl /EHsc /I.. example_host.cpp
#if __has_include(<windows.h>)
#include <stdio.h>
#include <windows.h>
#else
#include "kit_windows.h"  // the few declarations used here, where there is no Windows SDK
#endif

#include "qv_interfaces.h"

// The host's stream over a file opened for reading: the module reads every byte through it.
class FileStream : public QvStream {
public:
    explicit FileStream(HANDLE file) : file_(file) {}

    int32_t open(int32_t) override { return seek(0, 0) == 0; }
    int32_t hold() override { return 1; }
    uint32_t read(void* buffer, uint32_t count) override
    {
        DWORD done = 0;
        return ReadFile(file_, buffer, count, &done, nullptr) ? done : 0;
    }
    uint32_t write(const void*, uint32_t) override { return 0; }  // read-only
    uint32_t seek(int32_t offset, int32_t whence) override
    {
        // From the start the offset counts as unsigned 32-bit: give the high half as 0.
        LONG high = 0;
        return whence == 0 ? SetFilePointer(file_, offset, &high, FILE_BEGIN)
                           : SetFilePointer(file_, offset, nullptr, FILE_CURRENT);
    }
    void release() override {}
    int32_t close() override { return 1; }
    uint32_t size() override { return GetFileSize(file_, nullptr); }
    uint32_t mode() override { return 0; }

private:
    HANDLE file_;
};

typedef QvFileAnalyzer* (*NewAnalyzer)();

const uint32_t IMAGE_WIDTH = 256, IMAGE_LENGTH = 257, BITS_PER_SAMPLE = 258, COMPRESSION = 259,
               SAMPLES_PER_PIXEL = 277, STRIP_BYTE_COUNTS = 279;

// An integer answer, or fallback when the reader has none.
uint32_t integer(QvImageReader* reader, uint32_t key, uint32_t fallback)
{
    QvInfoSlot slot = {};
    return reader->getInfo(key, &slot) == 1 ? slot.integer : fallback;
}

void printPage(QvImageReader* reader, int32_t page)
{
    QvInfoSlot compression = {};
    reader->getInfo(COMPRESSION, &compression);
    printf("page %d: %u x %u, %u sample(s) of %u bit(s), %s\n", page,
           integer(reader, IMAGE_WIDTH, 0), integer(reader, IMAGE_LENGTH, 0),
           integer(reader, SAMPLES_PER_PIXEL, 1), integer(reader, BITS_PER_SAMPLE, 1),
           compression.pointer ? static_cast<const char*>(compression.pointer) : "?");

    // The stored bytes of the first strip or tile, into a buffer of its byte count.
    QvInfoSlot counts = {};
    if (reader->getInfo(STRIP_BYTE_COUNTS, &counts) != 1 || counts.pointer == nullptr) return;
    const uint32_t bytes = static_cast<const uint32_t*>(counts.pointer)[0];
    unsigned char* block = new unsigned char[bytes != 0 ? bytes : 1];
    reader->hold();
    const bool read = reader->readRawBlock(0, block) == 1;
    reader->release();
    uint32_t sum = 0;
    for (uint32_t i = 0; read && i < bytes; ++i) sum = sum * 31 + block[i];
    delete[] block;
    if (read) printf("  first block: %u bytes, checksum %08x\n", bytes, sum);
    else printf("  first block: not read\n");
}

int describe(NewAnalyzer newAnalyzer, QvStream* stream)
{
    QvFileAnalyzer* analyzer = newAnalyzer();
    if (analyzer == nullptr) return 2;
    printf("module: %s\n", analyzer->description());
    int status = 1;
    QvImageReader* reader = nullptr;
    if (analyzer->identify(stream, "TIFF") == 2) reader = analyzer->createReader(stream);
    if (reader != nullptr && reader->open(0) == 1) {
        printf("pages: %u\n", integer(reader, QV_KEY_PAGE_COUNT, 1));
        int32_t page = reader->stepPages(0);
        printPage(reader, page);
        for (int32_t next; (next = reader->stepPages(1)) != page && next != 0; page = next)
            printPage(reader, next);
        status = 0;
    } else {
        printf("not a TIFF file the module reads\n");
    }
    delete reader;  // closes it
    delete analyzer;
    return status;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        printf("usage: example_host FILE.tif\n");
        return 2;
    }
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        printf("cannot open the file\n");
        return 2;
    }
    HMODULE module = LoadLibraryW(L"qvtiff.dll");
    NewAnalyzer newAnalyzer =
        module ? reinterpret_cast<NewAnalyzer>(GetProcAddress(module, "newQvFileAnalyzer"))
               : nullptr;
    int status = 2;
    if (newAnalyzer != nullptr) {
        FileStream stream(file);
        status = describe(newAnalyzer, &stream);
    } else {
        printf("cannot load qvtiff.dll\n");
    }
    if (module) FreeLibrary(module);  // after every analyzer and reader is destroyed
    CloseHandle(file);
    return status;
}
