// The extreme output sizes of tests/decode/size_cases.h against qvdecode.dll of this target's
// width, loaded as a host loads it: prints each broken expectation, exits 1 if there is any.
#include <windows.h>

#include <cstdio>

#include "decode/size_cases.h"

int main()
{
    HMODULE library = LoadLibraryW(L"qvdecode.dll");
    if (library == nullptr) {
        std::printf("cannot load qvdecode.dll\n");
        return 1;
    }
    const auto decode = reinterpret_cast<QvdDecodeBlockFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "qvdDecodeBlock")));
    if (decode == nullptr) {
        std::printf("qvdecode.dll exports no qvdDecodeBlock\n");
        return 1;
    }
    const std::vector<std::string> failures = checkSizeCases(decode);
    for (const std::string& f : failures) std::printf("%s\n", f.c_str());
    std::printf("%u broken expectations over %zu-bit sizes\n", unsigned(failures.size()),
                sizeof(size_t) * 8);
    FreeLibrary(library);
    return failures.empty() ? 0 : 1;
}
