// Loads the plug-in module by its file and finds its two exports, as a host does.
#ifndef HOST_SESSION_MODULE_LOADER_H
#define HOST_SESSION_MODULE_LOADER_H

#include <memory>
#include <string>

#include "shell/qv_interfaces.h"

class LoadedModule {
public:
    using IdentifyFunction = const char* (*)(int);
    using AnalyzerFactory = QvFileAnalyzer* (*)();

    // The module at path, a file: one without a folder is in the current folder, never searched
    // for along the library path. Null with a message naming the path, and the missing export
    // if any, in error.
    static std::unique_ptr<LoadedModule> load(const std::string& path, std::string& error);
    // The exports of a module linked into the program itself (fuzz targets): nothing to unload.
    static std::unique_ptr<LoadedModule> linked(IdentifyFunction identify, AnalyzerFactory factory);
    ~LoadedModule();  // unloads: destroy every analyzer and reader first
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    IdentifyFunction moduleIdentify = nullptr;
    AnalyzerFactory newQvFileAnalyzer = nullptr;

private:
    explicit LoadedModule(void* handle) : handle_(handle) {}
    void* handle_;
};

// The module's file name, and the module built beside the running program.
const char* moduleFileName();
std::string defaultModulePath();

#endif
