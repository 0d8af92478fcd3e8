// The host's loader reports clearly why a module cannot be used.
#include <gtest/gtest.h>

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

TEST(ModuleLoader, NamesTheMissingExports)
{
    // A system library loads but exports neither entry point.
#if defined(_WIN32)
    const std::string library = "kernel32.dll";
#else
    const std::string library = "libc.so.6";
#endif
    std::string error;
    EXPECT_EQ(LoadedModule::load(library, error), nullptr);
    EXPECT_NE(error.find(library), std::string::npos) << error;
    EXPECT_NE(error.find("moduleIdentify"), std::string::npos) << error;
    EXPECT_NE(error.find("newQvFileAnalyzer"), std::string::npos) << error;
}
