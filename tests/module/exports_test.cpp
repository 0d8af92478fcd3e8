// The module's dynamic symbol table: exactly the two entry points, extern "C", undecorated.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

struct CommandOutput {
    std::string text;
    int status = -1;
};

CommandOutput run(const std::string& command)
{
    CommandOutput out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[256];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.text.append(chunk, n);
    out.status = pclose(pipe);
    return out;
}

// Checks that the library at path defines exactly the functions named, and nothing else.
void expectExactlyTheseExports(const char* path, const std::set<std::string>& expected)
{
    const CommandOutput nm = run(std::string("nm -D --defined-only '") + path + "' 2>&1");
    ASSERT_EQ(nm.status, 0) << "nm failed:\n" << nm.text;

    // Lines are "<value> <type> <name>"; a name of another type or another spelling is an
    // extra export.
    std::set<std::string> functions;
    std::string others;
    std::istringstream lines(nm.text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string value, type, name;
        fields >> value >> type >> name;
        if (type == "T" && !name.empty()) functions.insert(name);
        else others += line + "\n";
    }
    EXPECT_EQ(functions, expected) << path << ":\n" << nm.text;
    EXPECT_TRUE(others.empty()) << path << " exports further symbols:\n" << others;
}

}  // namespace

TEST(ModuleExports, DefinesExactlyTheTwoEntryPoints)
{
    expectExactlyTheseExports(QV_MODULE_PATH, {"moduleIdentify", "newQvFileAnalyzer"});
}

// The decoders' C library: its two C functions, none of the C++ library inside it.
TEST(ModuleExports, DecoderLibraryDefinesItsCInterfaceAlone)
{
    expectExactlyTheseExports(QV_DECODE_LIBRARY_PATH, {"qvdVersion", "qvdDecodeBlock"});
}
