// The loader helper reports clearly why a module cannot be used.
#include <gtest/gtest.h>

#include "module_loader.h"

TEST(ModuleLoader, LoadsTheModuleUnderTest)
{
    const LoadedModule& module = moduleUnderTest();
    ASSERT_TRUE(module.ok()) << module.error;
    EXPECT_NE(module.moduleIdentify, nullptr);
    EXPECT_NE(module.newQvFileAnalyzer, nullptr);
}

TEST(ModuleLoader, NamesAMissingFile)
{
    const LoadedModule module = loadModule("/nonexistent/qvtiff.so");
    EXPECT_FALSE(module.ok());
    EXPECT_NE(module.error.find("/nonexistent/qvtiff.so"), std::string::npos) << module.error;
    EXPECT_EQ(module.handle, nullptr);
}

TEST(ModuleLoader, NamesTheMissingExports)
{
    // The C library loads but exports neither entry point.
    const LoadedModule module = loadModule("libc.so.6");
    EXPECT_FALSE(module.ok());
    EXPECT_NE(module.error.find("libc.so.6"), std::string::npos) << module.error;
    EXPECT_NE(module.error.find("moduleIdentify"), std::string::npos) << module.error;
    EXPECT_NE(module.error.find("newQvFileAnalyzer"), std::string::npos) << module.error;
    EXPECT_EQ(module.moduleIdentify, nullptr);
}
