// A small host of qvtiff.dll and qvdecode.dll: opens the TIFF file named on its command line,
// and prints the module's description, then each page's size, sample layout, compression and
// the bytes of its first strip or tile. Given OUT.pnm as well, it decodes the first page through
// qvdecode.dll and writes it there as a PNM picture (page_picture.h). Exit status: 0 when it
// read the file (and wrote the picture), 1 when the module does not read it or the picture
// cannot be made, 2 when a file or a DLL cannot be opened.
//
//   example_host IN.tif [OUT.pnm]
//
// Build from the kit's example folder (the DLLs beside the program, of the same width), with
// MSVC or with MinGW:
//   cl /EHsc /I.. example_host.cpp
//   x86_64-w64-mingw32-g++ -std=c++17 -static -municode -I.. example_host.cpp -o example_host.exe
#if __has_include(<windows.h>)
#include <stdio.h>
#include <windows.h>
#else
#include "kit_windows.h"  // the few declarations used here, where there is no Windows SDK
#endif

#include "file_stream.h"
#include "page_picture.h"

typedef QvFileAnalyzer* (*NewAnalyzer)();

// A DLL's export as a function of type Function; null when it is missing. The cast goes
// through void (*)(), which GCC accepts without a warning about the function's type.
template <class Function>
Function exported(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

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

// The first page through qvdecode.dll into the file named picture; 0 when written, else 1 (or
// 2 when the DLL or the file cannot be opened).
int writePicture(QvImageReader* reader, bool bigEndian, const wchar_t* picture)
{
    HMODULE decoders = LoadLibraryW(L"qvdecode.dll");
    QvdDecodeBlockFunction decode =
        decoders ? exported<QvdDecodeBlockFunction>(decoders, "qvdDecodeBlock") : nullptr;
    int status = 2;
    HANDLE out = INVALID_HANDLE_VALUE;
    if (decode == nullptr) {
        printf("cannot load qvdecode.dll\n");
    } else if ((out = CreateFileW(picture, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)) == INVALID_HANDLE_VALUE) {
        printf("cannot create the picture file\n");
    } else {
        const char* problem = writePagePicture(reader, bigEndian, decode, out);
        if (problem != nullptr) printf("picture: %s\n", problem);
        else printf("picture: page 1 written\n");
        status = problem != nullptr;
        CloseHandle(out);
    }
    if (decoders) FreeLibrary(decoders);
    return status;
}

int describe(NewAnalyzer newAnalyzer, QvStream* stream, bool bigEndian, const wchar_t* picture)
{
    QvFileAnalyzer* analyzer = newAnalyzer();
    if (analyzer == nullptr) return 2;
    printf("module: %s\n", analyzer->description());
    int status = 1;
    QvImageReader* reader = nullptr;
    if (analyzer->identify(stream, "TIFF") == 2) reader = analyzer->createReader(stream);
    if (reader != nullptr && reader->open(0) == 1) {
        status = picture != nullptr ? writePicture(reader, bigEndian, picture) : 0;
        printf("pages: %u\n", integer(reader, QV_KEY_PAGE_COUNT, 1));
        int32_t page = reader->stepPages(0);
        printPage(reader, page);
        for (int32_t next; (next = reader->stepPages(1)) != page && next != 0; page = next)
            printPage(reader, next);
    } else {
        printf("not a TIFF file the module reads\n");
    }
    qvDestroy(reader);  // closes it; qvDestroy is right with MSVC and with MinGW
    qvDestroy(analyzer);
    return status;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2 && argc != 3) {
        printf("usage: example_host IN.tif [OUT.pnm]\n");
        return 2;
    }
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        printf("cannot open the file\n");
        return 2;
    }
    // The byte order, for the decoders: "MM" is big-endian.
    char start[2] = {0, 0};
    DWORD got = 0;
    ReadFile(file, start, 2, &got, nullptr);
    HMODULE module = LoadLibraryW(L"qvtiff.dll");
    NewAnalyzer newAnalyzer = module ? exported<NewAnalyzer>(module, "newQvFileAnalyzer") : nullptr;
    int status = 2;
    if (newAnalyzer != nullptr) {
        FileStream stream(file);
        stream.seek(0, 0);  // identify reads from the current position
        status = describe(newAnalyzer, &stream, start[0] == 'M', argc == 3 ? argv[2] : nullptr);
    } else {
        printf("cannot load qvtiff.dll\n");
    }
    if (module) FreeLibrary(module);  // after every analyzer and reader is destroyed
    CloseHandle(file);
    return status;
}
