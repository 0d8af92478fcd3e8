// samples/make_samples.py rebuilds the committed sample files byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "host/host_test_util.h"

namespace {

namespace fs = std::filesystem;
using hosttest::TempDir;

// Runs the generator script into a separate temporary folder, then compares that folder with the
// committed one, first by the set of .tif names and then by each file's bytes.
std::set<std::string> tiffNames(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".tif") names.insert(entry.path().filename().string());
    return names;
}

TEST(SamplesTest, GeneratorRebuildsEverySampleByteForByte)
{
    const fs::path samples = QV_SAMPLES_DIR;
    TempDir dir;
    const std::string out = dir.file("rebuilt");
    const hosttest::CommandResult result = hosttest::run(
        "/usr/bin/python3 " + hosttest::quote((samples / "make_samples.py").string()) + " " +
            hosttest::quote(out),
        dir);
    ASSERT_EQ(result.status, 0) << result.err;

    const std::set<std::string> committed = tiffNames(samples);
    // Two empty folders would compare equal and the loop below would check nothing, so at least
    // one committed sample is required.
    EXPECT_FALSE(committed.empty());
    EXPECT_EQ(tiffNames(out), committed);
    for (const std::string& name : committed) {
        SCOPED_TRACE(name);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole files; the trace names
        // the sample.
        EXPECT_TRUE(hosttest::readBytes((samples / name).string()) ==
                    hosttest::readBytes((fs::path(out) / name).string()));
    }
}

}  // namespace
