// msvc_host: `qvhost info --json` as a host compiled by Microsoft's compiler runs it. The walk
// over the file and the stream are Microsoft-mode code (ms_host.cpp); this MinGW half loads the
// module, opens the file, builds the JSON and reports what broke the binary contract.
//   msvc_host info --json FILE   the JSON and exit status of qvhost; 3 on a broken contract
//   msvc_host misdeclared FILE   one deliberately mis-declared call: the stack check reports it
#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "bridge.h"
#include "host/info/info_json.h"
#include "host/session/file_stream.h"
#include "host/session/module_loader.h"

namespace {

constexpr int OK = 0;
constexpr int NOT_OPENED = 1;
constexpr int USAGE = 2;
constexpr int CONTRACT_BROKEN = 3;

int faults = 0;

QvStream& streamOf(void* file) { return *static_cast<QvStream*>(file); }

}  // namespace

extern "C" {

int32_t qvFileOpen(void* file, int32_t request) { return streamOf(file).open(request); }
int32_t qvFileHold(void* file) { return streamOf(file).hold(); }
uint32_t qvFileRead(void* file, void* buffer, uint32_t count)
{
    return streamOf(file).read(buffer, count);
}
uint32_t qvFileWrite(void* file, const void* buffer, uint32_t count)
{
    return streamOf(file).write(buffer, count);
}
uint32_t qvFileSeek(void* file, int32_t offset, int32_t whence)
{
    return streamOf(file).seek(offset, whence);
}
void qvFileRelease(void* file) { streamOf(file).release(); }
int32_t qvFileClose(void* file) { return streamOf(file).close(); }
uint32_t qvFileSize(void* file) { return streamOf(file).size(); }
uint32_t qvFileMode(void* file) { return streamOf(file).mode(); }

void qvReportFault(const char* what)
{
    ++faults;
    std::cerr << "msvc_host: " << what << "\n";
}

void qvReportStackFault(const char* interfaceName, int32_t slot, int32_t bytes)
{
    ++faults;
    std::cerr << "msvc_host: stack check: " << interfaceName;
    if (slot >= 0) std::cerr << " slot " << slot;
    std::cerr << " moved the stack pointer by " << bytes << " bytes\n";
}

}  // extern "C"

int main(int argc, char** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);  // the bytes qvhost prints elsewhere
    const bool info =
        argc == 4 && std::strcmp(argv[1], "info") == 0 && std::strcmp(argv[2], "--json") == 0;
    const bool misdeclared = argc == 3 && std::strcmp(argv[1], "misdeclared") == 0;
    if (!info && !misdeclared) {
        std::cerr << "usage: msvc_host info --json FILE | msvc_host misdeclared FILE\n";
        return USAGE;
    }
    const std::string file = argv[argc - 1];
    std::string error;
    std::unique_ptr<LoadedModule> module = LoadedModule::load(defaultModulePath(), error);
    std::unique_ptr<FileStream> stream;
    if (module) stream = FileStream::openFile(file, 0, error);
    if (!stream) {
        std::cerr << "msvc_host: " << error << "\n";
        return USAGE;
    }
    const QvModuleExports exports{module->moduleIdentify, module->newQvFileAnalyzer};
    if (misdeclared) {
        qvMsMisdeclaredCall(&exports, static_cast<QvStream*>(stream.get()));
        return faults > 0 ? CONTRACT_BROKEN : OK;
    }

    InfoRecordBuilder builder(file, readFileHeader(*stream), stream->size());
    const int32_t status =
        qvMsDescribe(&exports, static_cast<QvStream*>(stream.get()), builder.sink());
    bool opened = false;
    try {
        const FileRecord record = builder.finish(status);
        opened = record.opened();
        std::ostringstream json;  // whole before a byte is printed: a failure prints nothing
        writeInfoJson(json, record);
        std::cout << json.str() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "msvc_host: " << e.what() << "\n";
        return USAGE;
    }
    if (faults > 0) return CONTRACT_BROKEN;
    return opened ? OK : NOT_OPENED;
}
