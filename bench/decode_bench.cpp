// The host-side decoders (decode/) measured against memcpy: each decoder's pass over the
// strips of a benchmark picture (2048 x 1365 RGB, strips of 11 rows, coded by our encoders or
// zlib), and in the same iteration a memcpy of the same output bytes, strip by strip, into the
// same warm buffer, timed pass by pass beside it with the benchmark's timer paused. Every block
// goes through decodeBlock with the format a host would give it. Deflate's benchmarks also time
// zlib's path alone (decode/deflate_paths.h, the decoder before libdeflate) over the same blocks
// in the same iterations, beside memcpy, for their ratio; deflate_zlib measures that path alone
// against memcpy.
//
//   qv_decode_bench [--file=TIFF] [benchmark options]
//
// With --file, the benchmark decode/file decodes every strip or tile of the file's first
// image, read through the module as a host reads it, instead of the pictures.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decode/decoders.h"
#include "decode/deflate_paths.h"
#include "decode/qv_decode.h"
#include "host/session/buffer_stream.h"
#include "host/session/module_loader.h"
#include "support/encoders/lzw_encoder.h"
#include "support/encoders/packbits_encoder.h"
#include "support/encoders/test_images.h"
#include "support/module_blocks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Blocks to decode, what each decodes to, and the format that selects the decoder.
struct Blocks {
    qvdecode::BlockFormat format;
    std::string compressionText;  // format.compressionText points here (or is null)
    std::vector<Bytes> coded;
    std::vector<Bytes> decoded;  // each block's expected rows, blockRows x rowBytes
    size_t rowBytes = 0;
    uint32_t blockRows = 0;
    bool predictorAlone = false;  // copy each block, then undo the predictor over it
    bool zlibPath = false;        // Deflate blocks on zlib's path alone
    bool zlibBeside = false;      // zlib's path alone timed beside the decoder, as memcpy is
    uint64_t outputBytes() const
    {
        uint64_t n = 0;
        for (const Bytes& d : decoded) n += d.size();
        return n;
    }
};

// stored: the differences as they are, copied into the buffer and the predictor undone there:
// what the predictor adds to a decoder, over memcpy's time.
enum class Coding { lzw, lzwPredictor, packBits, deflate, stored, deflateZlib };

Bytes deflate(const Bytes& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

Blocks pictureBlocks(const TestImage& im, Coding coding)
{
    Blocks b;
    b.rowBytes = im.rowBytes();
    b.blockRows = BENCH_ROWS_PER_STRIP;
    b.format.compressed = true;
    b.format.width = im.width;
    b.format.samplesPerPixel = im.samples;
    b.format.bitsPerSample = 8;
    const char* texts[] = {"TIFF LZW", "TIFF LZW PREDICTOR", "MACPAINT PACKBITS", nullptr, nullptr,
                           nullptr};
    const char* text = texts[static_cast<int>(coding)];
    if (text) b.compressionText = text;
    const Bytes differences = applyHorizontalPredictor(im);
    const bool predicted = coding == Coding::lzwPredictor || coding == Coding::stored;
    const Bytes& stored = predicted ? differences : im.pixels;
    b.predictorAlone = coding == Coding::stored;
    b.zlibPath = coding == Coding::deflateZlib;
    b.zlibBeside = coding == Coding::deflate;
    const size_t stripBytes = b.rowBytes * b.blockRows;
    for (size_t at = 0; at < im.pixels.size(); at += stripBytes) {
        const size_t n = std::min(stripBytes, im.pixels.size() - at);
        const uint8_t* p = stored.data() + at;
        switch (coding) {
        case Coding::lzw:
        case Coding::lzwPredictor: b.coded.push_back(encodeLzw(p, n)); break;
        case Coding::packBits: b.coded.push_back(encodePackBits(p, n, b.rowBytes)); break;
        case Coding::deflate:
        case Coding::deflateZlib: b.coded.push_back(deflate(Bytes(p, p + n))); break;
        case Coding::stored: b.coded.emplace_back(p, p + n); break;
        }
        b.decoded.emplace_back(im.pixels.begin() + at, im.pixels.begin() + at + n);
    }
    return b;
}

const TestImage& picture(bool photo)
{
    static const TestImage p = photoImage(), s = screenshotImage();
    return photo ? p : s;
}

qvdecode::OutputRows outputFor(const Blocks& b, Bytes& buffer)
{
    return {buffer.data(), b.rowBytes, b.blockRows};
}

qvdecode::DecodeResult decodeOne(const Blocks& b, const Bytes& block,
                                 const qvdecode::OutputRows& out)
{
    if (b.zlibPath)
        return qvdecode::decodeDeflateOn(qvdecode::DeflatePath::zlib, {block.data(), block.size()},
                                         out);
    if (!b.predictorAlone)
        return qvdecode::decodeBlock(b.format, {block.data(), block.size()}, out);
    std::memcpy(out.data, block.data(), block.size());
    const qvdecode::PredictorFormat f{b.format.width, b.format.samplesPerPixel, 8, false};
    return qvdecode::undoHorizontalPredictor(f, out,
                                             static_cast<uint32_t>(block.size() / b.rowBytes));
}

// Decodes every block once and checks each gives its rows.
bool decodesRight(Blocks& b, Bytes& buffer)
{
    b.format.compressionText = b.compressionText.empty() ? nullptr : b.compressionText.c_str();
    for (size_t k = 0; k < b.coded.size(); ++k) {
        const qvdecode::DecodeResult r = decodeOne(b, b.coded[k], outputFor(b, buffer));
        if (r.status == qvdecode::DecodeStatus::unsupported ||
            r.status == qvdecode::DecodeStatus::corrupt ||
            r.rowsComplete * b.rowBytes < b.decoded[k].size())
            return false;
        if (std::memcmp(buffer.data(), b.decoded[k].data(), b.decoded[k].size()) != 0) return false;
    }
    return true;
}

// Decoder passes as the timed work of each iteration; memcpy passes over the same output bytes
// (and zlib's path over the same blocks, for Deflate) with the timer paused, alternating which
// goes first, all timed pass by pass for their ratios.
void decodeAgainstMemcpy(benchmark::State& state, Blocks& b)
{
    Bytes buffer(b.rowBytes * b.blockRows);
    if (!decodesRight(b, buffer)) return state.SkipWithError("a block does not decode to its rows");
    using Clock = std::chrono::steady_clock;
    Clock::duration decodeTime{}, memcpyTime{}, zlibTime{};
    const qvdecode::OutputRows out = outputFor(b, buffer);
    auto decodePass = [&] {
        for (const Bytes& block : b.coded) {
            benchmark::DoNotOptimize(decodeOne(b, block, out));
            benchmark::ClobberMemory();
        }
    };
    auto memcpyPass = [&] {
        for (const Bytes& rows : b.decoded) {
            std::memcpy(buffer.data(), rows.data(), rows.size());
            benchmark::ClobberMemory();
        }
    };
    auto zlibPass = [&] {
        for (const Bytes& block : b.coded) {
            benchmark::DoNotOptimize(qvdecode::decodeDeflateOn(qvdecode::DeflatePath::zlib,
                                                               {block.data(), block.size()}, out));
            benchmark::ClobberMemory();
        }
    };
    auto baseline = [&] {
        state.PauseTiming();
        auto start = Clock::now();
        memcpyPass();
        memcpyTime += Clock::now() - start;
        if (b.zlibBeside) {
            start = Clock::now();
            zlibPass();
            zlibTime += Clock::now() - start;
        }
        state.ResumeTiming();
    };
    uint64_t iteration = 0;
    for (auto _ : state) {
        const bool memcpyFirst = iteration++ % 2 == 1;
        if (memcpyFirst) baseline();
        const auto start = Clock::now();
        decodePass();
        decodeTime += Clock::now() - start;
        if (!memcpyFirst) baseline();
    }
    const uint64_t bytes = b.outputBytes();
    state.SetBytesProcessed(
        static_cast<int64_t>(bytes * static_cast<uint64_t>(state.iterations())));
    state.counters["ops_per_iteration"] = static_cast<double>(b.coded.size());
    uint64_t codedBytes = 0;
    for (const Bytes& c : b.coded) codedBytes += c.size();
    state.counters["coded_bytes"] = static_cast<double>(codedBytes);
    state.counters["output_bytes"] = static_cast<double>(bytes);
    const double decodeSeconds = std::chrono::duration<double>(decodeTime).count();
    const double memcpySeconds = std::chrono::duration<double>(memcpyTime).count();
    if (decodeSeconds > 0 && memcpySeconds > 0) {
        state.counters["memcpy_bytes_per_second"] =
            static_cast<double>(bytes) * static_cast<double>(state.iterations()) / memcpySeconds;
        state.counters["time_over_memcpy"] = decodeSeconds / memcpySeconds;
    }
    const double zlibSeconds = std::chrono::duration<double>(zlibTime).count();
    if (decodeSeconds > 0 && zlibSeconds > 0)
        state.counters["time_over_zlib"] = decodeSeconds / zlibSeconds;
}

void pictureBenchmark(benchmark::State& state, Coding coding, bool photo)
{
    Blocks b = pictureBlocks(picture(photo), coding);
    decodeAgainstMemcpy(state, b);
}

// ---- The C interface (qvdecode.so, loaded as a host loads it) beside decodeBlock.

QvdDecodeBlockFunction cDecodeBlock()
{
    static const QvdDecodeBlockFunction decode = [] {
        void* library = dlopen(QV_DECODE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<QvdDecodeBlockFunction>(dlsym(library, "qvdDecodeBlock"))
                       : nullptr;
    }();
    return decode;
}

// Passes of qvdDecodeBlock as the timed work of each iteration; passes of decodeBlock over the
// same blocks into the same buffer with the timer paused, alternating which goes first, both
// timed pass by pass for their ratio.
void cInterfaceBenchmark(benchmark::State& state, Coding coding, bool photo)
{
    const QvdDecodeBlockFunction decode = cDecodeBlock();
    if (decode == nullptr) return state.SkipWithError("cannot load " QV_DECODE_LIBRARY_PATH);
    Blocks b = pictureBlocks(picture(photo), coding);
    Bytes buffer(b.rowBytes * b.blockRows);
    if (!decodesRight(b, buffer)) return state.SkipWithError("a block does not decode to its rows");
    QvdBlockFormat format{};
    format.size = sizeof format;
    format.compressionText = b.format.compressionText;
    format.compressed = b.format.compressed;
    format.width = b.format.width;
    format.samplesPerPixel = b.format.samplesPerPixel;
    format.bitsPerSample = b.format.bitsPerSample;
    format.predictor = b.format.predictor;
    format.fillOrder = b.format.fillOrder;
    const qvdecode::OutputRows out = outputFor(b, buffer);
    using Clock = std::chrono::steady_clock;
    Clock::duration cTime{}, cppTime{};
    bool same = true;
    auto cPass = [&] {
        for (const Bytes& block : b.coded) {
            QvdResult r;
            r.size = sizeof r;
            same = decode(&format, block.data(), block.size(), out.data, out.rowBytes, out.rows,
                          &r) != QVD_UNSUPPORTED &&
                   same;
            benchmark::ClobberMemory();
        }
    };
    auto cppPass = [&] {
        state.PauseTiming();
        const auto start = Clock::now();
        for (const Bytes& block : b.coded) {
            benchmark::DoNotOptimize(decodeOne(b, block, out));
            benchmark::ClobberMemory();
        }
        cppTime += Clock::now() - start;
        state.ResumeTiming();
    };
    uint64_t iteration = 0;
    for (auto _ : state) {
        const bool cppFirst = iteration++ % 2 == 1;
        if (cppFirst) cppPass();
        const auto start = Clock::now();
        cPass();
        cTime += Clock::now() - start;
        if (!cppFirst) cppPass();
    }
    if (!same) return state.SkipWithError("qvdDecodeBlock refused a block");
    state.SetBytesProcessed(
        static_cast<int64_t>(b.outputBytes() * static_cast<uint64_t>(state.iterations())));
    const double cSeconds = std::chrono::duration<double>(cTime).count();
    const double cppSeconds = std::chrono::duration<double>(cppTime).count();
    if (cSeconds > 0 && cppSeconds > 0) state.counters["c_over_cpp"] = cSeconds / cppSeconds;
}

// ---- A file's first image through the module.

std::string filePath;

void fileBenchmark(benchmark::State& state)
{
    std::string error;
    std::unique_ptr<LoadedModule> module = LoadedModule::load(defaultModulePath(), error);
    if (!module) return state.SkipWithError(error.c_str());
    FILE* f = std::fopen(filePath.c_str(), "rb");
    if (!f) return state.SkipWithError("cannot open the file");
    Bytes bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    ModuleImage image;
    {
        BufferStream stream(bytes.data(), bytes.size());
        QvFileAnalyzer* analyzer = module->newQvFileAnalyzer();
        QvImageReader* reader = analyzer ? analyzer->createReader(&stream) : nullptr;
        const bool read = reader && reader->open(0) == 1 &&
                          readModuleImage(*reader, !bytes.empty() && bytes[0] == 'M', image, error);
        qvDestroy(reader);
        qvDestroy(analyzer);
        if (!read)
            return state.SkipWithError(error.empty() ? "the module does not open the file"
                                                     : error.c_str());
    }
    // What each block decodes to, taken from one decoding: the file has no other reference.
    Blocks b;
    b.compressionText = image.compressionText;
    b.format = image.format;
    b.rowBytes = image.blockRowBytes();
    b.blockRows = image.blockLength;
    Bytes buffer(image.blockBytes());
    b.format.compressionText = image.hasCompressionText ? b.compressionText.c_str() : nullptr;
    for (const Bytes& block : image.blocks) {
        const qvdecode::DecodeResult r =
            qvdecode::decodeBlock(b.format, {block.data(), block.size()}, outputFor(b, buffer));
        if (r.status == qvdecode::DecodeStatus::unsupported)
            return state.SkipWithError(r.reason ? r.reason : "unsupported");
        b.coded.push_back(block);
        b.decoded.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(
                                                                    r.rowsComplete * b.rowBytes));
    }
    if (!image.hasCompressionText) b.compressionText.clear();
    state.SetLabel(filePath +
                   (image.hasCompressionText ? " (" + image.compressionText + ")" : " (no text)"));
    decodeAgainstMemcpy(state, b);
}

void registerAll()
{
    if (!filePath.empty()) {
        benchmark::RegisterBenchmark("decode/file", fileBenchmark)->Unit(benchmark::kMillisecond);
        return;
    }
    const struct {
        const char* name;
        Coding coding;
    } codings[] = {{"lzw", Coding::lzw},
                   {"lzw_predictor", Coding::lzwPredictor},
                   {"packbits", Coding::packBits},
                   {"deflate", Coding::deflate},
                   {"deflate_zlib", Coding::deflateZlib},
                   {"predictor_alone", Coding::stored}};
    for (const auto& c : codings)
        for (const bool photo : {true, false})
            benchmark::RegisterBenchmark(
                (std::string("decode/") + c.name + (photo ? "/photo" : "/screenshot")).c_str(),
                pictureBenchmark, c.coding, photo)
                ->Unit(benchmark::kMillisecond);
    // The C interface decodes as decodeBlock does: beside it for every coding decodeBlock
    // chooses (not zlib's path alone, which it takes only where libdeflate gives a block up).
    for (const auto& c : codings)
        for (const bool photo : {true, false})
            if (c.coding != Coding::stored && c.coding != Coding::deflateZlib)
                benchmark::RegisterBenchmark(
                    (std::string("c_interface/") + c.name + (photo ? "/photo" : "/screenshot"))
                        .c_str(),
                    cInterfaceBenchmark, c.coding, photo)
                    ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--file=", 7) == 0) filePath = argv[i] + 7;
        else args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    registerAll();
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
