// The module measured as a host uses it: qvtiff.so loaded with dlopen, reached only through
// its two exports and the host interfaces, over an in-memory stream (the reference host's
// BufferStream). Beside each data read runs a plain memcpy of the same bytes in pieces of the
// same size, the physical limit for moving them. Every benchmark counts the heap allocations
// made while it runs (the whole process, module included) and reports them per operation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "bench_files.h"
#include "host/buffer_stream.h"
#include "host/module_loader.h"
#include "shell/qv_interfaces.h"
#include "tiff/tags.h"

namespace {

// Host keys (the module's information keys from 0x4000 up).
constexpr uint32_t KEY_PAGE_COUNT = 0x41FA;

struct Host {
    std::unique_ptr<LoadedModule> module;
    QvFileAnalyzer* analyzer = nullptr;
};

Host& host()
{
    static Host h;
    return h;
}

bool loadModule(const std::string& path)
{
    std::string error;
    host().module = LoadedModule::load(path, error);
    if (!host().module) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    host().analyzer = host().module->newQvFileAnalyzer();
    return host().analyzer != nullptr;
}

// A reader over bytes in memory, destroyed (and so closed) with it.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes)
        : stream_(bytes.data(), bytes.size()), reader_(host().analyzer->createReader(&stream_))
    {
    }
    ~Reader() { qvDestroy(reader_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool open() { return reader_ != nullptr && reader_->open(0) == 1; }
    QvImageReader* operator->() const { return reader_; }

private:
    BufferStream stream_;
    QvImageReader* reader_;
};

// Allocations made by the measured work, per operation: the sum over the spans from enter()
// to leave() (each iteration's work), so that what the benchmark library itself allocates
// around its timing loop, or while the timer is paused, is not counted.
class AllocationMeter {
public:
    void enter() { start_ = allocationsSoFar(); }
    void leave()
    {
        const AllocationCount now = allocationsSoFar();
        operatorNew_ += now.operatorNew - start_.operatorNew;
        malloc_ += now.malloc - start_.malloc;
    }
    void report(benchmark::State& state, double operations) const
    {
        if (operations <= 0) operations = 1;
        state.counters["new_per_op"] = static_cast<double>(operatorNew_) / operations;
        state.counters["malloc_per_op"] = static_cast<double>(malloc_) / operations;
    }

private:
    AllocationCount start_{};
    uint64_t operatorNew_ = 0;
    uint64_t malloc_ = 0;
};

void reportOperations(benchmark::State& state, uint64_t perIteration, uint64_t bytesPerIteration,
                      const AllocationMeter& meter)
{
    const auto iterations = static_cast<uint64_t>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(iterations * perIteration));
    if (bytesPerIteration != 0) state.SetBytesProcessed(static_cast<int64_t>(iterations * bytesPerIteration));
    state.counters["ops_per_iteration"] = static_cast<double>(perIteration);
    meter.report(state, static_cast<double>(iterations * perIteration));
}

// Strips and tiles are stored back to back: the image is one run of bytes.
const uint8_t* imageStart(const ImageFile& image) { return image.bytes.data() + image.blockOffsets[0]; }

bool blocksAreContiguous(const ImageFile& image)
{
    for (size_t k = 0; k < image.blockOffsets.size(); ++k)
        if (image.blockOffsets[k] != image.blockOffsets[0] + k * image.blockBytes) return false;
    return true;
}

// Runs the module's pass over an image as the timed work of each iteration and, with the
// benchmark's timer paused, memcpy's pass over the same bytes in pieces of the same size,
// alternating which goes first. Both passes are also timed side by side here, and their ratio
// (memcpy time / module time, the module's throughput as a fraction of memcpy's) is reported
// with memcpy's throughput: taken pass by pass, a busy machine's load hits both sides alike.
template <class ModulePass, class MemcpyPass>
void againstMemcpy(benchmark::State& state, uint64_t readsPerPass, uint64_t bytesPerPass,
                   ModulePass modulePass, MemcpyPass memcpyPass)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration moduleTime{}, memcpyTime{};
    bool failed = false;
    AllocationMeter meter;
    uint64_t iteration = 0;
    auto baseline = [&] {
        state.PauseTiming();
        const auto start = Clock::now();
        memcpyPass();
        memcpyTime += Clock::now() - start;
        state.ResumeTiming();
    };
    for (auto _ : state) {
        const bool memcpyFirst = iteration++ % 2 == 1;
        if (memcpyFirst) baseline();
        meter.enter();
        const auto start = Clock::now();
        failed |= !modulePass();
        moduleTime += Clock::now() - start;
        meter.leave();
        if (!memcpyFirst) baseline();
    }
    reportOperations(state, readsPerPass, bytesPerPass, meter);
    const double moduleSeconds = std::chrono::duration<double>(moduleTime).count();
    const double memcpySeconds = std::chrono::duration<double>(memcpyTime).count();
    if (moduleSeconds > 0 && memcpySeconds > 0) {
        state.counters["memcpy_bytes_per_second"] =
            static_cast<double>(bytesPerPass) * static_cast<double>(state.iterations()) / memcpySeconds;
        state.counters["ratio_to_memcpy"] = memcpySeconds / moduleSeconds;
    }
    if (failed) state.SkipWithError("a read failed");
}

// Every row of a stripped image with readRow, in order, into one row buffer.
void rows(benchmark::State& state, uint32_t rowBytes)
{
    const ImageFile& image = stripImage(rowBytes);
    if (!blocksAreContiguous(image)) return state.SkipWithError("strips are not contiguous");
    Reader reader(image.bytes);
    if (!reader.open() || reader->hold() == 0) return state.SkipWithError("cannot open the image");
    std::vector<uint8_t> row(rowBytes);
    const uint8_t* start = imageStart(image);
    // The rows handed out are the file's.
    for (uint32_t y : {0u, 1u, image.rows / 2 + 3, image.rows - 1}) {
        if (reader->readRow(y, row.data()) != 1 ||
            std::memcmp(row.data(), start + uint64_t{y} * rowBytes, rowBytes) != 0)
            return state.SkipWithError("a row differs from the file's bytes");
    }
    const uint32_t count = image.rows;
    auto modulePass = [&] {
        bool ok = true;
        for (uint32_t y = 0; y < count; ++y) ok &= reader->readRow(y, row.data()) == 1;
        return ok;
    };
    auto memcpyPass = [&] {
        const uint8_t* source = start;
        for (uint32_t y = 0; y < count; ++y, source += rowBytes) {
            std::memcpy(row.data(), source, rowBytes);
            benchmark::ClobberMemory();  // every copy happens, as every row read does
        }
    };
    againstMemcpy(state, count, image.imageBytes, modulePass, memcpyPass);
    reader->release();
}

// Every strip or tile with readRawBlock, in order, into one buffer of a block's size. file
// gives the image, built on first use (not when the benchmark is only registered).
void rawBlocks(benchmark::State& state, const ImageFile& (*file)())
{
    const ImageFile& image = file();
    Reader reader(image.bytes);
    if (!reader.open() || reader->hold() == 0) return state.SkipWithError("cannot open the image");
    QvInfoSlot slot{};
    if (reader->getInfo(tag::StripByteCounts, &slot) != 1) return state.SkipWithError("no byte counts");
    const auto* counts = static_cast<const uint32_t*>(slot.pointer);
    const auto blocks = static_cast<uint32_t>(image.blockOffsets.size());
    for (uint32_t k = 0; k < blocks; ++k)
        if (counts[k] != image.blockBytes) return state.SkipWithError("unexpected byte count");
    std::vector<uint8_t> buffer(image.blockBytes);
    const uint8_t* data = image.bytes.data();
    for (uint32_t k : {0u, blocks - 1}) {
        if (reader->readRawBlock(k, buffer.data()) != 1 ||
            std::memcmp(buffer.data(), data + image.blockOffsets[k], image.blockBytes) != 0)
            return state.SkipWithError("a block differs from the file's bytes");
    }
    auto modulePass = [&] {
        bool ok = true;
        for (uint32_t k = 0; k < blocks; ++k) ok &= reader->readRawBlock(k, buffer.data()) == 1;
        return ok;
    };
    auto memcpyPass = [&] {
        for (uint32_t k = 0; k < blocks; ++k) {
            std::memcpy(buffer.data(), data + image.blockOffsets[k], counts[k]);
            benchmark::ClobberMemory();
        }
    };
    againstMemcpy(state, blocks, image.imageBytes, modulePass, memcpyPass);
    reader->release();
}

// ---- Open and information queries.

void openFile(benchmark::State& state, ByteOrder order)
{
    const std::vector<uint8_t>& bytes = typicalFile(order);
    {
        Reader check(bytes);
        QvInfoSlot slot{};
        if (!check.open() || check->getInfo(tag::ImageWidth, &slot) != 1 || slot.integer != 640)
            return state.SkipWithError("the typical file does not open");
    }
    AllocationMeter meter;
    for (auto _ : state) {
        meter.enter();
        bool opened;
        {
            // A reader made, opened, closed and destroyed: one open as a host does it.
            Reader reader(bytes);
            opened = reader.open();
        }
        meter.leave();
        if (!opened) {
            state.SkipWithError("open failed");
            break;
        }
    }
    reportOperations(state, 1, 0, meter);
}

// Every key the module answers or refuses: each tag number it knows, and the host keys.
const std::vector<uint32_t>& everyKey()
{
    static const std::vector<uint32_t> keys = {
        tag::NewSubfileType, tag::SubfileType, tag::ImageWidth, tag::ImageLength,
        tag::BitsPerSample, tag::Compression, tag::PhotometricInterpretation, tag::Threshholding,
        tag::FillOrder, tag::DocumentName, tag::ImageDescription, tag::Make, tag::Model,
        tag::StripOffsets, tag::Orientation, tag::SamplesPerPixel, tag::RowsPerStrip,
        tag::StripByteCounts, tag::MinSampleValue, tag::MaxSampleValue, tag::XResolution,
        tag::YResolution, tag::PlanarConfiguration, tag::PageName, tag::XPosition, tag::YPosition,
        tag::T4Options, tag::T6Options, tag::ResolutionUnit, tag::PageNumber,
        tag::TransferFunction, tag::Software, tag::DateTime, tag::Artist, tag::HostComputer,
        tag::Predictor, tag::ColorMap, tag::HalftoneHints, tag::TileWidth, tag::TileLength,
        tag::TileOffsets, tag::TileByteCounts, tag::BadFaxLines, tag::CleanFaxData,
        tag::ConsecutiveBadFaxLines, tag::InkSet, tag::ExtraSamples, tag::Matteing,
        tag::DataType, tag::ImageDepth, tag::TileDepth,
        0x4102, 0x410A, 0x411C, 0x41F4, KEY_PAGE_COUNT, 0x4206};
    return keys;
}

void getInfoOfEveryKey(benchmark::State& state, bool palette)
{
    Reader reader(typicalFile(ByteOrder::Little, palette));
    if (!reader.open()) return state.SkipWithError("cannot open the file");
    const std::vector<uint32_t>& keys = everyKey();
    // A first pass outside the measurement: the page count is counted once per reader (a walk
    // of the chain, measured under pages/), and later queries answer from the count kept.
    uint32_t answered = 0;
    for (uint32_t key : keys) {
        QvInfoSlot slot{};
        answered += reader->getInfo(key, &slot) == 1 ? 1 : 0;
    }
    QvInfoSlot colormap{};
    if (palette && reader->getInfo(tag::ColorMap, &colormap) != 1)
        return state.SkipWithError("the colormap is not answered");
    state.counters["keys_answered"] = answered;
    AllocationMeter meter;
    for (auto _ : state) {
        meter.enter();
        for (uint32_t key : keys) {
            QvInfoSlot slot{};  // hosts zero the slot before each call
            benchmark::DoNotOptimize(reader->getInfo(key, &slot));
            benchmark::DoNotOptimize(slot);
        }
        meter.leave();
    }
    reportOperations(state, keys.size(), 0, meter);
}

// ---- Pages.

// Opens the file, asks for the page count, then steps forward one page at a time to the end.
bool walkPages(const std::vector<uint8_t>& bytes, uint32_t pages)
{
    Reader reader(bytes);
    if (!reader.open()) return false;
    QvInfoSlot slot{};
    if (reader->getInfo(KEY_PAGE_COUNT, &slot) != 1 || slot.integer != pages) return false;
    int32_t page = 1;
    for (;;) {
        const int32_t next = reader->stepPages(1);
        if (next == page) break;
        page = next;
    }
    return page == static_cast<int32_t>(pages);
}

// Opens the file, notes the full width, selects the reduced image (the last directory) and
// returns to the full image.
bool selectReducedAndBack(const std::vector<uint8_t>& bytes)
{
    Reader reader(bytes);
    if (!reader.open()) return false;
    QvInfoSlot full{}, reduced{};
    const uint32_t none = 0;
    return reader->getInfo(tag::ImageWidth, &full) == 1 && reader->selectSubfile(tag::ImageWidth, &none) == 1 &&
           reader->getInfo(tag::ImageWidth, &reduced) == 1 && reduced.integer == 216 &&
           reader->selectSubfile(tag::ImageWidth, &full.integer) == 1;
}

// The walk over `pages` pages as the timed work. With smaller non-zero, each iteration also
// walks the file of `smaller` pages with the timer paused (alternating which goes first), both
// timed side by side, and reports the ratio of the two times: how the walk grows with the
// number of pages, measured in one go.
void pageBenchmark(benchmark::State& state, uint32_t pages, uint32_t smaller, bool subfile)
{
    const std::vector<uint8_t>& bytes = pagesFile(pages, subfile);
    const std::vector<uint8_t>& smallerBytes = pagesFile(smaller != 0 ? smaller : 1, subfile);
    auto walk = [&](const std::vector<uint8_t>& file, uint32_t n) {
        return subfile ? selectReducedAndBack(file) : walkPages(file, n);
    };
    using Clock = std::chrono::steady_clock;
    Clock::duration mainTime{}, smallerTime{};
    auto other = [&] {
        state.PauseTiming();
        const auto start = Clock::now();
        const bool ok = walk(smallerBytes, smaller);
        smallerTime += Clock::now() - start;
        state.ResumeTiming();
        return ok;
    };
    bool failed = false;
    uint64_t iteration = 0;
    AllocationMeter meter;
    for (auto _ : state) {
        const bool otherFirst = smaller != 0 && iteration++ % 2 == 1;
        if (otherFirst) failed |= !other();
        meter.enter();
        const auto start = Clock::now();
        failed |= !walk(bytes, pages);
        mainTime += Clock::now() - start;
        meter.leave();
        if (smaller != 0 && !otherFirst) failed |= !other();
        if (failed) break;
    }
    reportOperations(state, subfile ? pages + 1 : pages, 0, meter);
    if (smaller != 0 && smallerTime.count() > 0)
        state.counters["ratio_to_smaller"] =
            std::chrono::duration<double>(mainTime).count() / std::chrono::duration<double>(smallerTime).count();
    if (failed) state.SkipWithError(subfile ? "the reduced image was not selected" : "the page walk failed");
}

void registerAll()
{
    for (uint32_t rowBytes : {64u, 1024u, 16384u})
        benchmark::RegisterBenchmark(("rows/" + std::to_string(rowBytes) + "B").c_str(), rows, rowBytes)
            ->Unit(benchmark::kMillisecond);
    using File = const ImageFile& (*)();
    const File strips = []() -> const ImageFile& { return stripImage(1024); };
    benchmark::RegisterBenchmark("raw/strips", rawBlocks, strips)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("raw/tiles", rawBlocks, File{tileImage})->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("open/little_endian", openFile, ByteOrder::Little)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("open/big_endian", openFile, ByteOrder::Big)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("getinfo/rgb", getInfoOfEveryKey, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("getinfo/palette", getInfoOfEveryKey, true)->Unit(benchmark::kMicrosecond);
    // The 10,000-page walks also time the 1,000-page ones beside them, for their ratio.
    for (const char* stem : {"pages", "subfile"}) {
        const bool subfile = stem[0] == 's';
        benchmark::RegisterBenchmark((std::string(stem) + "/1000").c_str(), pageBenchmark, 1000u, 0u, subfile)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(stem) + "/10000").c_str(), pageBenchmark, 10000u, 1000u, subfile)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string path = defaultModulePath();
    if (!loadModule(path)) return 1;
    // The counters must see what the module allocates: a reader is created inside it.
    if (!moduleAllocationsAreCounted([] {
            BufferStream none(nullptr, 0);
            qvDestroy(host().analyzer->createReader(&none));
        })) {
        std::fprintf(stderr, "allocations made in %s are not counted\n", path.c_str());
        return 1;
    }
    benchmark::AddCustomContext("module", path);
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qvDestroy(host().analyzer);
    host().module.reset();
    return 0;
}
