/*
 * Loads the module on the first call and gives every later call the same outcome, a failed load
 * included.
 */
#include "module_loader.h"

#include <memory>

const ModuleUnderTest& moduleUnderTest()
{
    // Owns the module; underTest keeps only a raw pointer to it.
    static std::unique_ptr<LoadedModule> loaded;
    static const ModuleUnderTest underTest = [] {
        ModuleUnderTest result;
#if defined(QV_MODULE_PATH)
        loaded = LoadedModule::load(QV_MODULE_PATH, result.error);
#else
        loaded = LoadedModule::load(defaultModulePath(), result.error);  // beside the program
#endif
        result.module = loaded.get();
        return result;
    }();
    return underTest;
}
