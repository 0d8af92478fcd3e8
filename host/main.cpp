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
#include "host/support/whole_number.h"

namespace {

const char* const COMMANDS = "the commands are info, raw and render";
const char* const MORE = "qvhost --help tells the commands and their options";
constexpr unsigned MAX_JOBS = 1024;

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

// A whole-number option from min to max, given as text: CLI11 checks it with our message (it
// reads as "--jobs: a whole number from 1 to 1024, not 'abc'"); wholeNumberValue converts it.
CLI::Option* wholeNumberOption(CLI::App* command, const char* name, std::string& text,
                               const std::string& help, uint64_t min, uint64_t max,
                               const char* unit = nullptr)
{
    return command->add_option(name, text, help)
        ->type_name("N")
        ->check(CLI::Validator(
            [=](std::string& given) { return wholeNumberProblem(given, min, max, unit); }, "", ""));
}

const CLI::App* commandNamed(const CLI::App& app, const std::string& name)
{
    for (const CLI::App* command : app.get_subcommands({}))
        if (command->check_name(name)) return command;
    return nullptr;
}

// The first word of the command line that is no command or option of app, said so: "unknown
// command rendr; ...", "unknown option --otu"; or that no command is given. Empty when every
// word is known, so that CLI11's checks (a missing --out, a value out of range) come after.
std::string unknownWord(const CLI::App& app, int argc, const char* const* argv)
{
    const CLI::App* command = nullptr;
    int positionals = 0;
    bool helpOrVersion = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") break;  // what follows is positional
        if (word.size() > 1 && word[0] == '-') {
            const std::string name = word.substr(0, word.find('='));
            const CLI::Option* option = command ? command->get_option_no_throw(name) : nullptr;
            if (option == nullptr) option = app.get_option_no_throw(name);
            if (option == nullptr) return "unknown option " + name;
            helpOrVersion =
                helpOrVersion || name == "--help" || name == "-h" || name == "--version";
            // An option's value is the next word, whatever it looks like (--jobs -1).
            if (option->get_items_expected_max() > 0 && name.size() == word.size() && ++i == argc)
                return name + " needs a value";
        } else if (command == nullptr) {
            command = commandNamed(app, word);
            if (command == nullptr) return "unknown command " + word + "; " + COMMANDS;
        } else if (positionals++ == 1) {  // each command takes one FILE
            return "unexpected argument " + word + " after the file";
        }
    }
    if (command == nullptr && !helpOrVersion) return std::string("no command given; ") + COMMANDS;
    return {};
}

// argv's names in UTF-8, as the rest of the host takes them.
int run(int argc, const char* const* argv)
{
    CLI::App app{"qvhost: loads the TIFF reader module as a host does and shows what it reads."};
    app.require_subcommand(1);
    // A path such as /tmp/a.tif is a file, also on Windows, where CLI11 would take it for an
    // option.
    app.allow_windows_style_options(false);
    app.fallthrough();  // --module also after the command
    std::string modulePath = defaultModulePath();
    app.add_option("--module", modulePath,
                   "the module's file (default: the one beside qvhost; a name without a folder "
                   "is in the current folder)");
    app.set_version_flag("--version", "qvhost " QV_VERSION);
    app.footer(EXIT_STATUS_TEXT);

    std::string file;
    std::string outDir;
    bool json = false;
    CLI::App* info = app.add_subcommand("info", "summarise a file's images");
    info->add_option("FILE", file, "the TIFF file")->required();
    info->add_flag("--json", json, "print the JSON description instead");
    CLI::App* raw =
        app.add_subcommand("raw", "write every strip or tile as stored, and a manifest.json");
    raw->add_option("FILE", file, "the TIFF file")->required();
    raw->add_option("--out", outDir, "the folder to write into")->required();
    CLI::App* render = app.add_subcommand("render", "write the file's images as PNG pictures");
    render->add_option("FILE", file, "the TIFF file")->required();
    render->add_option("--out", outDir, "the folder to write into")->required();
    RenderOptions renderOptions;
    std::string pageText, pixelMemoryText, maxPixelsText, jobsText;
    CLI::Option* page =
        wholeNumberOption(render, "--page", pageText,
                          "render page N alone, 1 to 2^31-1 (pages count from 1)", 1, INT32_MAX);
    render
        ->add_flag("--reduced", renderOptions.reduced, "render the reduced-resolution image alone")
        ->excludes(page);
    wholeNumberOption(render, "--pixel-memory", pixelMemoryText,
                      "MiB of pixels held at once by all the images rendering together, 1 to "
                      "2^44-1 (default 1024)",
                      1, (uint64_t{1} << 44) - 1, "MiB");
    wholeNumberOption(render, "--max-pixels", maxPixelsText,
                      "pixels an image may have, width x length, 1 to 2^64-1 (default 2^32)", 1,
                      UINT64_MAX);
    render->add_flag("--eight-bit", renderOptions.eightBit,
                     "write every picture at 8 bits per channel, palettes as RGB");
    wholeNumberOption(render, "--jobs", jobsText,
                      "threads in all, 1 to 1024: images rendered at once, and the bands of a big "
                      "image decoded and its PNG compressed on those left free (default: the "
                      "hardware threads)",
                      1, MAX_JOBS);

    const std::string unknown = unknownWord(app, argc, argv);
    if (!unknown.empty()) {
        std::cerr << "qvhost: " << forTerminal(unknown) << "\n" << MORE << "\n";
        return statusOf(Shortfall::Failed);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help, --version: printed by exit
        return statusOf(app.exit(e) == 0 ? Shortfall::None : Shortfall::Failed);
    } catch (const CLI::ParseError& e) {
        std::cerr << "qvhost: " << forTerminal(e.what()) << "\n" << MORE << "\n";
        return statusOf(Shortfall::Failed);
    }
    if (!pageText.empty()) renderOptions.page = static_cast<int32_t>(wholeNumberValue(pageText));
    if (!pixelMemoryText.empty())
        renderOptions.pixelMemory = wholeNumberValue(pixelMemoryText) << 20;
    if (!maxPixelsText.empty()) renderOptions.maxPixels = wholeNumberValue(maxPixelsText);
    // One worker per hardware thread, 1 where the machine does not say.
    renderOptions.jobs = jobsText.empty() ? static_cast<int>(std::clamp<unsigned>(
                                                std::thread::hardware_concurrency(), 1, MAX_JOBS))
                                          : static_cast<int>(wholeNumberValue(jobsText));

    Loaded loaded;
    if (!load(modulePath, file, loaded)) return statusOf(Shortfall::Failed);
    try {
        std::string error;
        if (info->parsed()) {
            const FileRecord record = recordFile(*loaded.module, *loaded.stream, file);
            // A path need not be UTF-8 (a Linux file name is any bytes): JSON shows such bytes as
            // U+FFFD.
            if (json) {
                writeInfoJson(std::cout, record, Json::error_handler_t::replace);
                std::cout << "\n";
            } else {
                std::cout << summarise(record);
            }
            return statusOf(record.opened() ? Shortfall::None : Shortfall::Partial);
        }
        if (render->parsed()) {
            const std::unique_ptr<Progress> progress = Progress::onTerminal();
            renderOptions.progress = progress.get();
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
