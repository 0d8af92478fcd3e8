// qvhost: loads the TIFF module as a host does and shows what it reads.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <cwchar>

#include "host/support/utf8_names.h"
#endif

#include "host/info/info_json.h"
#include "host/info/info_summary.h"
#include "host/info/raw_export.h"
#include "host/render/render.h"
#include "host/session/file_stream.h"
#include "host/session/module_loader.h"
#include "host/session/reader_session.h"
#include "host/support/interruption.h"
#include "host/support/run_outcome.h"
#include "host/support/terminal_text.h"

namespace {

// The exit status of a run that stopped at once for what fell short.
int statusOf(Shortfall shortfall)
{
    RunOutcome outcome;
    outcome.note(shortfall);
    return exitStatus(outcome);
}

struct Loaded {
    std::unique_ptr<LoadedModule> module;
    std::unique_ptr<FileStream> stream;
};

bool load(const std::string& modulePath, const std::string& file, Loaded& loaded)
{
    std::string error;
    loaded.module = LoadedModule::load(modulePath, error);
    if (loaded.module) loaded.stream = FileStream::openFile(file, 0, error);
    if (loaded.module && loaded.stream) return true;
    std::cerr << "qvhost: " << forTerminal(error) << "\n";
    return false;
}

// argv's names in UTF-8, as the rest of the host takes them.
int run(int argc, const char* const* argv)
{
    CLI::App app{"qvhost: loads the TIFF reader module as a host does and shows what it reads."};
    app.require_subcommand(1);
    // A path such as /tmp/a.tif is a file, also on Windows, where CLI11 would take it for an
    // option.
    app.allow_windows_style_options(false);
    std::string modulePath = defaultModulePath();
    app.add_option("--module", modulePath, "the module to load (default: beside qvhost)");
    app.set_version_flag("--version", "qvhost " QV_VERSION);
    app.footer(EXIT_STATUS_TEXT);

    std::string file;
    std::string outDir;
    bool json = false;
    CLI::App* info = app.add_subcommand("info", "summarise a file's images");
    info->add_option("FILE", file, "the TIFF file")->required();
    info->add_flag("--json", json, "print the JSON description instead");
    CLI::App* raw = app.add_subcommand("raw", "write every strip or tile as stored");
    raw->add_option("FILE", file, "the TIFF file")->required();
    raw->add_option("--out", outDir, "the folder to write into")->required();
    CLI::App* render = app.add_subcommand("render", "write the file's images as PNG pictures");
    render->add_option("FILE", file, "the TIFF file")->required();
    render->add_option("--out", outDir, "the folder to write into")->required();
    RenderOptions renderOptions;
    CLI::Option* page = render->add_option("--page", renderOptions.page,
                                           "render page N alone (pages count from 1)");
    page->check(CLI::PositiveNumber);
    render
        ->add_flag("--reduced", renderOptions.reduced, "render the reduced-resolution image alone")
        ->excludes(page);
    uint64_t pixelMemoryMiB = renderOptions.pixelMemory >> 20;
    render
        ->add_option("--pixel-memory", pixelMemoryMiB,
                     "MiB of pixels held at once for one image (default 1024)")
        ->check(CLI::PositiveNumber);
    render
        ->add_option("--max-pixels", renderOptions.maxPixels,
                     "pixels an image may have, width x length (default 2^32)")
        ->check(CLI::PositiveNumber);
    render->add_flag("--eight-bit", renderOptions.eightBit,
                     "write every picture at 8 bits per channel, palettes as RGB");
    // One worker per hardware thread; 1 where the machine does not say.
    renderOptions.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    render
        ->add_option("--jobs", renderOptions.jobs,
                     "images rendered at once (default: the hardware threads)")
        ->check(CLI::PositiveNumber);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return statusOf(status == 0 ? Shortfall::None : Shortfall::Failed);
    }

    Loaded loaded;
    if (!load(modulePath, file, loaded)) return statusOf(Shortfall::Failed);
    try {
        std::string error;
        if (info->parsed()) {
            bool opened = false;
            const Json description = describeFile(*loaded.module, *loaded.stream, file, opened);
            // A path need not be UTF-8 (a Linux file name is any bytes): JSON shows such bytes as
            // U+FFFD.
            std::cout << (json ? description.dump(2, ' ', false, Json::error_handler_t::replace) +
                                     "\n"
                               : summarise(description));
            return statusOf(opened ? Shortfall::None : Shortfall::Partial);
        }
        if (render->parsed()) {
            renderOptions.pixelMemory = std::min<uint64_t>(pixelMemoryMiB, UINT64_MAX >> 20) << 20;
            const std::unique_ptr<Progress> progress = Progress::onTerminal();
            renderOptions.progress = progress.get();
            renderOptions.writerThread = true;
            renderOptions.openStream = [&file]() -> std::shared_ptr<QvStream> {
                std::string ignored;  // a worker without a stream leaves its share to the others
                return FileStream::openFile(file, 0, ignored);
            };
            catchInterruptions();
            renderOptions.interruption = &interruption();
            const RunOutcome outcome =
                renderFile(*loaded.module, *loaded.stream, outDir, renderOptions, std::cout, error);
            if (!error.empty()) std::cerr << "qvhost: " << forTerminal(error) << "\n";
            return exitStatus(outcome);
        }
        catchInterruptions();
        const RunOutcome outcome = exportRawBlocks(*loaded.module, *loaded.stream, outDir,
                                                   &interruption(), std::cout, error);
        if (!error.empty()) std::cerr << "qvhost: " << forTerminal(error) << "\n";
        return exitStatus(outcome);
    } catch (const std::exception& e) {
        std::cerr << "qvhost: " << forTerminal(e.what()) << "\n";
        return statusOf(Shortfall::Failed);
    }
}

}  // namespace

#if defined(_WIN32)
// The arguments in UTF-16: a narrow argv would hold them in the ANSI code page, which cannot
// spell most names. The output is UTF-8, and the same bytes on every platform: no carriage
// returns added.
int wmain(int argc, wchar_t** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> arguments;
    std::vector<const char*> pointers;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(utf8FromUtf16(argv[i], std::wcslen(argv[i])));
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    return run(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
