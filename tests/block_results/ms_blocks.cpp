// ms_blocks: a host built wholly as Microsoft's compiler builds one (the kit example's way: no
// MinGW main, no host library) that loads qvtiff.dll and qvdecode.dll beside it with
// LoadLibraryW and prints every block's result of each file named (print_blocks.h).
//   ms_blocks FILE...   exit 0; 2 when a DLL does not load
#include "kit/example/kit_windows.h"  // first: the others need its declarations

#include "kit/example/file_stream.h"
#include "tests/block_results/print_blocks.h"

typedef QvFileAnalyzer* (*NewAnalyzer)();

namespace {

void printFile(NewAnalyzer newAnalyzer, QvdDecodeBlockFunction decode, const wchar_t* name,
               int number)
{
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        printf("file %d: not found\n", number);
        return;
    }
    FileStream stream(file);
    char start[2] = {0, 0};
    DWORD got = 0;
    ReadFile(file, start, 2, &got, nullptr);
    stream.seek(0, 0);
    QvFileAnalyzer* analyzer = newAnalyzer();
    QvImageReader* reader = nullptr;
    if (analyzer != nullptr && analyzer->identify(&stream, "TIFF") == 2)
        reader = analyzer->createReader(&stream);
    if (reader != nullptr && reader->open(0) == 1)
        printFileBlocks(reader, start[0] == 'M', number, decode);
    else printf("file %d: not opened\n", number);
    qvDestroy(reader);
    qvDestroy(analyzer);
    CloseHandle(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    HMODULE module = LoadLibraryW(L"qvtiff.dll");
    HMODULE decoders = LoadLibraryW(L"qvdecode.dll");
    NewAnalyzer newAnalyzer =
        module ? reinterpret_cast<NewAnalyzer>(GetProcAddress(module, "newQvFileAnalyzer"))
               : nullptr;
    QvdDecodeBlockFunction decode =
        decoders
            ? reinterpret_cast<QvdDecodeBlockFunction>(GetProcAddress(decoders, "qvdDecodeBlock"))
            : nullptr;
    QvdVersionFunction version =
        decoders ? reinterpret_cast<QvdVersionFunction>(GetProcAddress(decoders, "qvdVersion"))
                 : nullptr;
    int status = 2;
    if (newAnalyzer != nullptr && decode != nullptr && version != nullptr) {
        printf("qvdecode interface %u\n", version());
        for (int i = 1; i < argc; ++i) printFile(newAnalyzer, decode, argv[i], i);
        status = 0;
    } else {
        printf("cannot load qvtiff.dll and qvdecode.dll\n");
    }
    if (decoders) FreeLibrary(decoders);
    if (module) FreeLibrary(module);
    return status;
}
