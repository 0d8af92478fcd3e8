// drive_files: loads qvtiff from beside itself, as the reference host does, and runs a whole
// demanding host session (support/host_drive.h) over each file named, and with --fixtures over
// the robustness fixtures too. Prints one line per input; exits 1 when a session saw the module
// break a promise. Meant to run under valgrind memcheck.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/session/buffer_stream.h"
#include "host/session/module_loader.h"
#include "support/host_drive.h"
#include "support/robust_fixtures.h"

int main(int argc, char** argv)
{
    std::string error;
    std::unique_ptr<LoadedModule> module = LoadedModule::load(defaultModulePath(), error);
    if (!module) {
        std::fprintf(stderr, "drive_files: %s\n", error.c_str());
        return 2;
    }
    const drive::Module exports{module->moduleIdentify, module->newQvFileAnalyzer};
    drive::Options options;
    options.abortOnViolation = false;
    std::vector<robust::Fixture> inputs;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--fixtures") {
            for (robust::Fixture& f : robust::fixtures()) inputs.push_back(std::move(f));
            continue;
        }
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "drive_files: cannot read %s\n", argv[i]);
            status = 2;
            continue;
        }
        inputs.push_back({argv[i], std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}}});
    }
    for (const robust::Fixture& input : inputs) {
        BufferStream stream(input.bytes.data(), input.bytes.size());
        const drive::Result r = drive::runSession(exports, stream, input.bytes.size(), options);
        std::printf("%s: %s, %u image(s) examined, digest %016llx\n", input.name.c_str(),
                    r.opened[0] ? "opened" : "not opened", r.images,
                    static_cast<unsigned long long>(r.digest));
        if (r.violations != 0) {
            std::printf("  %u violation(s), first: %s\n", r.violations, r.firstViolation);
            status = 1;
        }
    }
    return status;
}
