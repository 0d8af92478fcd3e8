// The consumer's program: the decoders' version through the import library, and the module's
// two exports through the DLL the package names. Prints both; exits 0 when they are right.
#include <windows.h>

#include <cstdio>

#include "qv_decode.h"
#include "qv_interfaces.h"

int main()
{
    HMODULE module = LoadLibraryW(L"qvtiff.dll");
    auto identify = reinterpret_cast<const char* (*)(int)>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "moduleIdentify")));
    auto newAnalyzer = reinterpret_cast<QvFileAnalyzer* (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "newQvFileAnalyzer")));
    if (identify == nullptr || newAnalyzer == nullptr) {
        std::printf("cannot load qvtiff.dll\n");
        return 2;
    }
    QvFileAnalyzer* analyzer = newAnalyzer();
    std::printf("decoders %u, module %s\n", qvdVersion(), identify(0));
    const bool right = qvdVersion() == QVD_INTERFACE_VERSION && analyzer != nullptr;
    qvDestroy(analyzer);
    FreeLibrary(module);
    return right ? 0 : 1;
}
