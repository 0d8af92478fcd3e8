// Files written whole or not at all: what is under the final name is the old file or the whole
// new one, never a part, and no temporary stays. Built for Linux and for Windows (run under wine
// there, where a file held open by another program cannot be replaced).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/support/atomic_file.h"
#include "host/support/utf8_names.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// A fresh folder, removed with what it holds.
class Folder {
public:
    Folder()
    {
        static std::atomic<int> made{0};
#if defined(_WIN32)
        const unsigned long process = GetCurrentProcessId();
#else
        const unsigned long process = static_cast<unsigned long>(getpid());
#endif
        path_ = fs::temp_directory_path() /
                ("qv-atomic-" + std::to_string(process) + "-" + std::to_string(made++));
        fs::create_directories(path_);
    }
    ~Folder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return utf8FromPath(path_ / name); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_))
            names.push_back(utf8FromPath(entry.path().filename()));
        return names;
    }

private:
    fs::path path_;
};

void put(const std::string& path, const std::string& text)
{
    std::ofstream(pathFromUtf8(path), std::ios::binary) << text;
}

std::string contents(const std::string& path)
{
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeAll(AtomicFile& file, const std::string& text)
{
    return file.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(AtomicFileTest, ReplacesTheOldFileOnlyWhenClosed)
{
    Folder folder;
    const std::string path = folder.file("image0.png");
    put(path, "old");
    std::string error;
    // More than its buffer, so that some bytes reach the temporary before the close.
    const std::string text(200000, 'n');
    {
        const auto file = AtomicFile::create(path, error);
        ASSERT_TRUE(file) << error;
        ASSERT_TRUE(writeAll(*file, text));
        EXPECT_EQ(contents(path), "old");
        EXPECT_EQ(folder.names().size(), 2u);  // the old file and the temporary
        EXPECT_TRUE(fs::exists(pathFromUtf8(file->temporaryPath())));
    }
    // Destroyed before its close: the old file stays, the temporary goes.
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"image0.png"});

    const auto file = AtomicFile::create(path, error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(writeAll(*file, text));
    ASSERT_TRUE(file->close()) << file->error();
    EXPECT_EQ(contents(path), text);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"image0.png"});
    EXPECT_FALSE(writeAll(*file, "more"));  // closed
}

TEST(AtomicFileTest, TwoFilesOfOneNameAtOnceHaveTheirOwnTemporaries)
{
    Folder folder;
    const std::string path = folder.file("manifest.json");
    std::string error;
    const auto one = AtomicFile::create(path, error);
    const auto two = AtomicFile::create(path, error);
    ASSERT_TRUE(one && two) << error;
    EXPECT_NE(one->temporaryPath(), two->temporaryPath());
    ASSERT_TRUE(writeAll(*one, "one") && writeAll(*two, "two"));
    ASSERT_TRUE(two->close() && one->close());
    EXPECT_EQ(contents(path), "one");  // the last closed
}

TEST(AtomicFileTest, AFolderThatCannotBeMadeIsToldEveryTime)
{
    Folder folder;
    put(folder.file("file"), "in the way");
    OutputFolder output(folder.file("file") + "/out");
    std::string first, second;
    EXPECT_FALSE(output.make(first));
    EXPECT_FALSE(output.make(second));
    EXPECT_TRUE(output.failed());
    EXPECT_EQ(first.rfind("cannot create " + folder.file("file") + "/out: ", 0), 0u) << first;
    EXPECT_EQ(first, second);

    OutputFolder made(folder.file("a/b"));
    EXPECT_FALSE(fs::exists(pathFromUtf8(folder.file("a"))));  // not before it is asked
    EXPECT_TRUE(made.make(first));
    EXPECT_TRUE(fs::is_directory(pathFromUtf8(folder.file("a/b"))));
    EXPECT_FALSE(made.failed());
}

#if defined(_WIN32)
// Another program holding the old file open without sharing its deletion: the rename fails, the
// old file keeps its bytes, the error says so, and the temporary is removed.
TEST(AtomicFileTest, AFileHeldOpenIsLeftAsItWas)
{
    Folder folder;
    const std::string path = folder.file("image0.png");
    put(path, "old");
    const HANDLE held = CreateFileW(utf16FromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string error;
    const auto file = AtomicFile::create(path, error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(writeAll(*file, "new"));
    EXPECT_FALSE(file->close());
    CloseHandle(held);
    const std::string told = "cannot replace " + path + " (the file there is left as it was): ";
    EXPECT_EQ(file->error().rfind(told, 0), 0u) << file->error();
    EXPECT_GT(file->error().size(), told.size());  // the system's reason
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"image0.png"});
}

// A file not held is replaced, as rename does on POSIX (std::rename would fail here).
TEST(AtomicFileTest, AnExistingFileIsReplaced)
{
    Folder folder;
    const std::string path = folder.file("image0.png");
    put(path, "old");
    std::string error;
    const auto file = AtomicFile::create(path, error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(writeAll(*file, "new") && file->close()) << file->error();
    EXPECT_EQ(contents(path), "new");
}
#endif

}  // namespace
