// The module's two exports, and its start-up on Windows.
#include <new>

#include "qv_interfaces.h"
#include "tiff_file_analyzer.h"

#if defined(_WIN32)
#define QV_EXPORT extern "C" __declspec(dllexport)
#else
#define QV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

QV_EXPORT const char* moduleIdentify(int index)
{
    switch (index) {
    case 0: return "QV Image File Service";
    case 1: return "QV Image File Reader";
    default: return nullptr;
    }
}

QV_EXPORT QvFileAnalyzer* newQvFileAnalyzer() { return new (std::nothrow) TiffFileAnalyzer(); }

#if defined(_WIN32)
#include <windows.h>

// Nothing to set up beyond the runtime's own start-up; thread notices are not wanted.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
#endif
