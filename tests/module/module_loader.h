// Loads the plug-in module the way a host does: dlopen, then the two exported functions by
// name. The tests reach the module only through these and the interfaces they hand out.
#ifndef TESTS_MODULE_LOADER_H
#define TESTS_MODULE_LOADER_H

#include <string>

#include "shell/qv_interfaces.h"

using ModuleIdentifyFn = const char* (*)(int);
using NewQvFileAnalyzerFn = QvFileAnalyzer* (*)();

struct LoadedModule {
    void* handle = nullptr;
    ModuleIdentifyFn moduleIdentify = nullptr;
    NewQvFileAnalyzerFn newQvFileAnalyzer = nullptr;
    std::string error;  // empty when loaded; otherwise names the path and what is missing

    bool ok() const { return error.empty(); }
};

// dlopen(path, RTLD_NOW | RTLD_LOCAL) and dlsym of both exports. On failure the handle is
// closed again and `error` says why. A loaded module stays loaded for the process.
LoadedModule loadModule(const std::string& path);

// The module under test (QV_MODULE_PATH), loaded once. Check ok() before use.
const LoadedModule& moduleUnderTest();

#endif
