#include "module_loader.h"

#include <memory>

const ModuleUnderTest& moduleUnderTest()
{
    static std::unique_ptr<LoadedModule> loaded;
    static const ModuleUnderTest underTest = [] {
        ModuleUnderTest result;
        loaded = LoadedModule::load(QV_MODULE_PATH, result.error);
        result.module = loaded.get();
        return result;
    }();
    return underTest;
}
