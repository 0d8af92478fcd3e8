#include "host/session/module_loader.h"

#if defined(_WIN32)
#include <windows.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "host/support/utf8_names.h"
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace {

#if defined(_WIN32)
void* openLibrary(const std::string& path, std::string& error)
{
    // A relative path, with a folder or not, is searched for along the DLL search path unless
    // it is made whole first.
    std::error_code ignored;
    const std::filesystem::path whole = std::filesystem::absolute(pathFromUtf8(path), ignored);
    HMODULE module = LoadLibraryW(whole.empty() ? utf16FromUtf8(path).c_str() : whole.c_str());
    if (module == nullptr) {
        const DWORD failure = GetLastError();  // before the message's allocations
        error = "cannot load module " + path + " (error " + std::to_string(failure) + ")";
    }
    return reinterpret_cast<void*>(module);
}
void* findSymbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* openLibrary(const std::string& path, std::string& error)
{
    // A name without a folder is searched for along the library path unless it has one.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror names the file first, which the message does already.
        const char* said = dlerror();
        std::string reason = said != nullptr ? said : "";
        if (reason.rfind(file + ": ", 0) == 0) reason.erase(0, file.size() + 2);
        error = "cannot load module " + path + (reason.empty() ? "" : ": " + reason);
    }
    return handle;
}
void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void closeLibrary(void* handle) { dlclose(handle); }
#endif

template <class Function>
bool bind(void* handle, const char* name, Function& function)
{
    void* symbol = findSymbol(handle, name);
    // Converting an object pointer to a function pointer is how both platforms hand them out.
    function = reinterpret_cast<Function>(symbol);
    return symbol != nullptr;
}

}  // namespace

std::unique_ptr<LoadedModule> LoadedModule::load(const std::string& path, std::string& error)
{
    void* handle = openLibrary(path, error);
    if (handle == nullptr) return nullptr;
    std::unique_ptr<LoadedModule> module(new LoadedModule(handle));
    std::string missing;
    if (!bind(handle, "moduleIdentify", module->moduleIdentify)) missing = "moduleIdentify";
    if (!bind(handle, "newQvFileAnalyzer", module->newQvFileAnalyzer))
        missing += std::string(missing.empty() ? "" : " and ") + "newQvFileAnalyzer";
    if (!missing.empty()) {
        error = "module " + path + " does not export " + missing;
        return nullptr;
    }
    return module;
}

std::unique_ptr<LoadedModule> LoadedModule::linked(IdentifyFunction identify,
                                                   AnalyzerFactory factory)
{
    std::unique_ptr<LoadedModule> module(new LoadedModule(nullptr));
    module->moduleIdentify = identify;
    module->newQvFileAnalyzer = factory;
    return module;
}

LoadedModule::~LoadedModule()
{
    if (handle_ != nullptr) closeLibrary(handle_);
}

const char* moduleFileName()
{
#if defined(_WIN32)
    return "qvtiff.dll";
#else
    return "qvtiff.so";
#endif
}

std::string defaultModulePath()
{
    std::string program;
#if defined(_WIN32)
    // A buffer that the name fills exactly has cut it short: try a larger one.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n > 0 && n < path.size()) program = utf8FromUtf16(path.data(), n);
        if (n < path.size() || path.size() >= 32768) break;
        path.resize(path.size() * 2);
    }
    const size_t slash = program.find_last_of("\\/");
#else
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n > 0) program.assign(path, static_cast<size_t>(n));
    const size_t slash = program.find_last_of('/');
#endif
    const std::string folder = slash == std::string::npos ? "." : program.substr(0, slash);
    return folder + "/" + moduleFileName();
}
