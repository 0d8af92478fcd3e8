// native_blocks: the block results of ms_blocks (print_blocks.h), made natively: the module
// loaded as qvhost loads it, each file read into memory, and every block decoded through
// decode/'s C++ decodeBlock, so that the two programs' outputs must be equal line for line.
//   native_blocks FILE...
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "decode/decoders.h"
#include "host/session/buffer_stream.h"
#include "host/session/module_loader.h"
#include "tests/block_results/print_blocks.h"

namespace {

// decodeBlock behind qvdDecodeBlock's signature, the format's fields taken one by one.
uint32_t decodeNatively(const QvdBlockFormat* format, const uint8_t* in, size_t inSize,
                        uint8_t* out, size_t rowBytes, uint32_t rows, QvdResult* result)
{
    qvdecode::BlockFormat f;
    f.compressionText = format->compressionText;
    f.compressed = format->compressed != 0;
    f.width = format->width;
    f.samplesPerPixel = format->samplesPerPixel;
    f.bitsPerSample = format->bitsPerSample;
    f.predictor = format->predictor;
    f.group3Options = format->group3Options;
    f.group4Options = format->group4Options;
    f.bigEndian = format->bigEndian != 0;
    f.fillOrder = format->fillOrder;
    const qvdecode::DecodeResult r = qvdecode::decodeBlock(f, {in, inSize}, {out, rowBytes, rows});
    result->status = static_cast<uint32_t>(r.status);
    result->rowsComplete = r.rowsComplete;
    result->badRows = r.badRows;
    result->reason = r.reason;
    result->checksumMismatch = r.checksumMismatch ? 1 : 0;
    return result->status;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string error;
    std::unique_ptr<LoadedModule> module = LoadedModule::load(defaultModulePath(), error);
    if (!module) {
        std::printf("cannot load the module: %s\n", error.c_str());
        return 2;
    }
    std::printf("qvdecode interface %u\n", QVD_INTERFACE_VERSION);
    for (int i = 1; i < argc; ++i) {
        std::FILE* f = std::fopen(argv[i], "rb");
        if (f == nullptr) {
            std::printf("file %d: not found\n", i);
            continue;
        }
        std::vector<uint8_t> bytes;
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
        BufferStream stream(bytes.data(), bytes.size());
        QvFileAnalyzer* analyzer = module->newQvFileAnalyzer();
        QvImageReader* reader = nullptr;
        if (analyzer != nullptr && analyzer->identify(&stream, "TIFF") == 2)
            reader = analyzer->createReader(&stream);
        if (reader != nullptr && reader->open(0) == 1)
            printFileBlocks(reader, !bytes.empty() && bytes[0] == 'M', i, decodeNatively);
        else std::printf("file %d: not opened\n", i);
        qvDestroy(reader);
        qvDestroy(analyzer);
    }
    return 0;
}
