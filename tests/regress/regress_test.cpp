// Files that once made the module fail, kept since the fault was mended (docs/ROBUSTNESS.md
// tells each one's story). One folder per class of fault:
//   crash/  a crash or a sanitizer report: a whole host session over the file runs to its end
//           and keeps every promise. The asan preset and the memcheck run of the test command
//           check what a release build cannot see (a read past an allocation, say).
// A hang or a runaway allocation would go in loop/ and oom/, with a test of their own.
#include <gtest/gtest.h>

#include "host/session/buffer_stream.h"
#include "support/host_drive.h"
#include "support/module_exports.h"
#include "support/robust_fixtures.h"

namespace {

TEST(Regressions, CrashFilesRunWholeHostSessions)
{
    const std::vector<robust::Fixture> files = robust::filesIn(QV_REGRESS_DIR "/crash");
    ASSERT_FALSE(files.empty());
    drive::Options options;
    options.abortOnViolation = false;
    for (const robust::Fixture& file : files) {
        BufferStream stream(file.bytes.data(), file.bytes.size());
        const drive::Result r =
            drive::runSession(linkedModule(), stream, file.bytes.size(), options);
        EXPECT_TRUE(r.reader) << file.name;
        EXPECT_EQ(r.violations, 0u) << file.name << ": " << r.firstViolation;
    }
}

}  // namespace
