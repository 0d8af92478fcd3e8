// The host's loader reports clearly why a module cannot be used.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>

#include "host/support/utf8_names.h"
#else
#include <dlfcn.h>
#endif

#include "module_loader.h"

TEST(ModuleLoader, LoadsTheModuleUnderTest)
{
    const ModuleUnderTest& loaded = moduleUnderTest();
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    EXPECT_NE(loaded.module->moduleIdentify, nullptr);
    EXPECT_NE(loaded.module->newQvFileAnalyzer, nullptr);
}

TEST(ModuleLoader, NamesAMissingFile)
{
    std::string error;
    EXPECT_EQ(LoadedModule::load("/nonexistent/qvtiff.so", error), nullptr);
    EXPECT_NE(error.find("/nonexistent/qvtiff.so"), std::string::npos) << error;
}

// The file of a system library, by its full path: a name alone would be a file in the current
// folder.
std::string systemLibrary()
{
#if defined(_WIN32)
    wchar_t folder[MAX_PATH];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    return utf8FromUtf16(folder, n) + "\\kernel32.dll";
#else
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&std::printf), &info);
    return info.dli_fname != nullptr ? info.dli_fname : "";
#endif
}

TEST(ModuleLoader, NamesTheMissingExports)
{
    // A system library loads but exports neither entry point.
    const std::string library = systemLibrary();
    ASSERT_FALSE(library.empty());
    std::string error;
    EXPECT_EQ(LoadedModule::load(library, error), nullptr);
    EXPECT_NE(error.find(library), std::string::npos) << error;
    EXPECT_NE(error.find("moduleIdentify"), std::string::npos) << error;
    EXPECT_NE(error.find("newQvFileAnalyzer"), std::string::npos) << error;
}
