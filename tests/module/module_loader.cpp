#include "module_loader.h"

#include <dlfcn.h>

LoadedModule loadModule(const std::string& path)
{
    LoadedModule module;
    dlerror();
    module.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module.handle == nullptr) {
        const char* why = dlerror();
        module.error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
        return module;
    }
    std::string missing;
    auto find = [&](const char* name) {
        dlerror();
        void* symbol = dlsym(module.handle, name);
        if (symbol == nullptr) missing += std::string(missing.empty() ? "" : ", ") + name;
        return symbol;
    };
    void* identify = find("moduleIdentify");
    void* factory = find("newQvFileAnalyzer");
    if (!missing.empty()) {
        dlclose(module.handle);
        module.handle = nullptr;
        module.error = path + " does not export " + missing;
        return module;
    }
    // POSIX guarantees that a data pointer from dlsym converts to a function pointer.
    module.moduleIdentify = reinterpret_cast<ModuleIdentifyFn>(identify);
    module.newQvFileAnalyzer = reinterpret_cast<NewQvFileAnalyzerFn>(factory);
    return module;
}

const LoadedModule& moduleUnderTest()
{
    static const LoadedModule module = loadModule(QV_MODULE_PATH);
    return module;
}
