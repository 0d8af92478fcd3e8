// The module under test, loaded the way a host loads it: by its file, then the two exported
// functions by name. The tests reach the module only through these and the interfaces they
// hand out.
#ifndef TESTS_MODULE_LOADER_H
#define TESTS_MODULE_LOADER_H

#include <string>

#include "host/session/module_loader.h"

using ModuleIdentifyFn = LoadedModule::IdentifyFunction;
using NewQvFileAnalyzerFn = LoadedModule::AnalyzerFactory;

struct ModuleUnderTest {
    const LoadedModule* module = nullptr;  // null when it did not load
    std::string error;                     // why it did not load
    bool ok() const { return module != nullptr; }
};

// QV_MODULE_PATH, or else the module beside the test program, loaded once; it stays loaded
// for the process.
const ModuleUnderTest& moduleUnderTest();

#endif
