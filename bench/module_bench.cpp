// The module measured as a host uses it: qvtiff.so loaded with dlopen, reached only through
// its two exports and the host interfaces, over an in-memory stream (the reference host's
// BufferStream). Beside each data read runs a plain memcpy of the same bytes in pieces of the
// same size, the physical limit for moving them. With --baseline_module=PATH a second build of
// the module (an earlier commit, which bench/run.sh builds) is loaded too, and the comparisons
// run its passes beside the module's as well. Every benchmark counts the heap allocations made
// while it runs (the whole process, module included) and reports them per operation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "bench_arguments.h"
#include "bench_files.h"
#include "host/session/buffer_stream.h"
#include "host/session/module_loader.h"
#include "shell/qv_interfaces.h"
#include "tiff/tags.h"

namespace {

// Host keys (the module's information keys from 0x4000 up).

struct Host {
    std::unique_ptr<LoadedModule> module;
    QvFileAnalyzer* analyzer = nullptr;
};

// The module measured.
Host& host()
{
    static Host h;
    return h;
}

// The module it is compared with, when one was given.
Host& baseline()
{
    static Host h;
    return h;
}

bool hasBaseline() { return baseline().analyzer != nullptr; }

bool loadModule(Host& into, const std::string& path)
{
    std::string error;
    into.module = LoadedModule::load(path, error);
    if (!into.module) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    into.analyzer = into.module->newQvFileAnalyzer();
    return into.analyzer != nullptr;
}

// A reader over bytes in memory, destroyed (and so closed) with it.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes, const Host& from = host())
        : stream_(bytes.data(), bytes.size()), reader_(from.analyzer->createReader(&stream_))
    {
    }
    ~Reader() { qvDestroy(reader_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool open() { return reader_ != nullptr && reader_->open(0) == 1; }
    QvImageReader* operator->() const { return reader_; }
    QvImageReader* get() const { return reader_; }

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
    void report(benchmark::State& state, double operations, const std::string& prefix = "") const
    {
        if (operations <= 0) operations = 1;
        state.counters[prefix + "new_per_op"] = static_cast<double>(operatorNew_) / operations;
        state.counters[prefix + "malloc_per_op"] = static_cast<double>(malloc_) / operations;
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
    if (bytesPerIteration != 0)
        state.SetBytesProcessed(static_cast<int64_t>(iterations * bytesPerIteration));
    state.counters["ops_per_iteration"] = static_cast<double>(perIteration);
    meter.report(state, static_cast<double>(iterations * perIteration));
}

// Strips and tiles are stored back to back: the image is one run of bytes.
const uint8_t* imageStart(const ImageFile& image)
{
    return image.bytes.data() + image.blockOffsets[0];
}

bool blocksAreContiguous(const ImageFile& image)
{
    for (size_t k = 0; k < image.blockOffsets.size(); ++k)
        if (image.blockOffsets[k] != image.blockOffsets[0] + k * image.blockBytes) return false;
    return true;
}

using Clock = std::chrono::steady_clock;

// Passes run beside the measured one in every iteration, with the benchmark's timer paused.
// Their order changes from iteration to iteration so that every pass, the measured one
// included, comes first, second, ... equally often and follows each other pass equally often:
// the orders are the rotations of the passes, then the rotations of their reverse. (A pass that
// always ran after the same other one would meet the caches and the machine as that one left
// them.) Every pass is timed pass by pass, so that the ratios between them come from passes
// that ran side by side: a busy machine's load hits them alike. The allocations of each pass
// beside are counted too.
class SideBySide {
public:
    // Returns the pass's number, for seconds() and meter().
    size_t add(std::function<bool()> pass)
    {
        others_.push_back(Other{std::move(pass), {}, {}});
        return others_.size() - 1;
    }

    // The measured pass as the iteration's timed work, its allocations counted by meter. With
    // prepare, prepare(iteration) runs before each iteration's passes, untimed and uncounted.
    // False when any pass or prepare failed.
    template <class Measured>
    bool run(benchmark::State& state, AllocationMeter& meter, Measured measured,
             const std::function<bool(uint64_t)>& prepare = {})
    {
        bool ok = true;
        uint64_t iteration = 0;
        const size_t passes = others_.size() + 1;  // pass 0 is the measured one
        for (auto _ : state) {
            if (prepare) {
                state.PauseTiming();
                ok &= prepare(iteration);
                state.ResumeTiming();
            }
            const size_t order = static_cast<size_t>(iteration++ % (2 * passes));
            for (size_t place = 0; place < passes; ++place) {
                const size_t turn = (order % passes + place) % passes;
                const size_t pass = order < passes ? turn : passes - 1 - turn;
                if (pass == 0) {
                    meter.enter();
                    const auto start = Clock::now();
                    ok &= measured();
                    measuredTime_ += Clock::now() - start;
                    meter.leave();
                    continue;
                }
                Other& other = others_[pass - 1];
                state.PauseTiming();
                other.meter.enter();
                const auto start = Clock::now();
                ok &= other.pass();
                other.time += Clock::now() - start;
                other.meter.leave();
                state.ResumeTiming();
            }
            if (!ok) break;
        }
        return ok;
    }

    double measuredSeconds() const { return std::chrono::duration<double>(measuredTime_).count(); }
    double seconds(size_t k) const
    {
        return std::chrono::duration<double>(others_[k].time).count();
    }
    const AllocationMeter& meter(size_t k) const { return others_[k].meter; }

private:
    struct Other {
        std::function<bool()> pass;
        Clock::duration time;
        AllocationMeter meter;
    };
    std::vector<Other> others_;
    Clock::duration measuredTime_{};
};

// The baseline module's figures beside the measured one's: its time over the measured pass's
// time, and its allocations per operation.
void reportBaseline(benchmark::State& state, const SideBySide& passes, size_t k, double operations)
{
    const double measured = passes.measuredSeconds();
    if (measured > 0 && passes.seconds(k) > 0)
        state.counters["ratio_to_baseline"] = measured / passes.seconds(k);
    passes.meter(k).report(state, operations, "baseline_");
}

// The module's pass over an image as the timed work of each iteration and, beside it, memcpy's
// pass over the same bytes in pieces of the same size, and the baseline module's pass if there
// is one. Reported: memcpy time / module time (the module's throughput as a fraction of
// memcpy's) with memcpy's throughput, and the same for the baseline.
void againstMemcpy(benchmark::State& state, uint64_t readsPerPass, uint64_t bytesPerPass,
                   std::function<bool()> modulePass, std::function<bool()> memcpyPass,
                   std::function<bool()> baselinePass, const std::function<bool(uint64_t)>& prepare,
                   std::function<bool()> streamPass)
{
    SideBySide passes;
    const size_t copy = passes.add([&] {
        memcpyPass();
        return true;
    });
    const size_t old = baselinePass ? passes.add(baselinePass) : SIZE_MAX;
    const size_t stream = streamPass ? passes.add(streamPass) : SIZE_MAX;
    AllocationMeter meter;
    const bool ok = passes.run(state, meter, modulePass, prepare);
    reportOperations(state, readsPerPass, bytesPerPass, meter);
    const double moduleSeconds = passes.measuredSeconds();
    const double memcpySeconds = passes.seconds(copy);
    const double passesRun = static_cast<double>(state.iterations());
    if (moduleSeconds > 0 && memcpySeconds > 0) {
        state.counters["memcpy_bytes_per_second"] =
            static_cast<double>(bytesPerPass) * passesRun / memcpySeconds;
        state.counters["ratio_to_memcpy"] = memcpySeconds / moduleSeconds;
    }
    if (old != SIZE_MAX && passes.seconds(old) > 0) {
        state.counters["baseline_ratio_to_memcpy"] = memcpySeconds / passes.seconds(old);
        reportBaseline(state, passes, old, passesRun * static_cast<double>(readsPerPass));
    }
    if (stream != SIZE_MAX && passes.seconds(stream) > 0)
        state.counters["stream_ratio_to_memcpy"] = memcpySeconds / passes.seconds(stream);
    if (!ok) state.SkipWithError("a read failed");
}

// Readers made together, after a spacer allocated before them.
struct ReaderSet {
    std::unique_ptr<char[]> spacer;
    std::vector<std::unique_ptr<Reader>> readers;

    void clear()
    {
        // Newest first, so that the next ones made take back the storage in the order it was given.
        while (!readers.empty()) {
            (*readers.back())->release();
            readers.pop_back();
        }
        spacer.reset();
    }
    ~ReaderSet() { clear(); }
};

// Where a reader's objects lie in memory beside the row buffer and the image changes its
// pass's time: in one run on a shared machine, two loaded copies of the same module, one
// reader each, differed by up to a tenth, the faster one changing with the order in which the
// readers were made. So the readers are made anew before every iteration, untimed, in sets of
// one reader of each module, the two modules taking turns in which is made first; a set stays
// alive for SETS iterations, and a spacer of another size before each keeps the sets apart, so
// that each module's reader lies at SETS places in turn instead of one for the whole benchmark.
constexpr size_t SETS = 16;

// The buffer that every pass of an iteration reads into, moved among SETS places within a page
// in the course of a benchmark: where it lies beside the image moves the passes' times too (in
// one run, by up to 5 % between the two modules), so every pass meets every place alike.
class MovingBuffer {
public:
    explicit MovingBuffer(size_t size) : storage_(size + 2 * PAGE) { place(0); }

    // Place k % SETS: 272 bytes apart, so that the buffer starts at several offsets within a
    // cache line too (in steps of 16, malloc's alignment).
    void place(uint64_t k)
    {
        const uintptr_t page =
            (reinterpret_cast<uintptr_t>(storage_.data()) + PAGE - 1) & ~(PAGE - 1);
        data_ = storage_.data() + (page - reinterpret_cast<uintptr_t>(storage_.data())) +
                k % SETS * 272;
    }
    uint8_t* data() const { return data_; }

private:
    static constexpr uintptr_t PAGE = 4096;
    std::vector<uint8_t> storage_;
    uint8_t* data_ = nullptr;
};

// A reader of each module over image, opened, held and checked (check: an error message, or
// null), then the passes against memcpy: passOf makes the pass of the reader that *current
// names, the module's or the baseline's. streamPass, if given, runs beside them too. Every
// pass reads into buffer, moved before every iteration.
void eachModuleAgainstMemcpy(
    benchmark::State& state, const ImageFile& image, uint64_t readsPerPass, MovingBuffer& buffer,
    const std::function<const char*(QvImageReader*)>& check,
    const std::function<std::function<bool()>(QvImageReader* const*)>& passOf,
    std::function<bool()> memcpyPass, std::function<bool()> streamPass = {})
{
    const std::vector<const Host*> modules = hasBaseline()
                                                 ? std::vector<const Host*>{&host(), &baseline()}
                                                 : std::vector<const Host*>{&host()};
    std::vector<ReaderSet> sets(SETS);
    QvImageReader* current[2] = {nullptr, nullptr};  // the module's reader, the baseline's
    // Makes set number k anew, the baseline's reader first when baselineFirst.
    auto make = [&](size_t k, bool baselineFirst) {
        ReaderSet& set = sets[k];
        set.clear();
        set.spacer.reset(new (std::nothrow) char[1 + 272 * k]);
        for (size_t m = 0; m < modules.size(); ++m) {
            const size_t which = baselineFirst ? modules.size() - 1 - m : m;
            auto reader = std::make_unique<Reader>(image.bytes, *modules[which]);
            if (!reader->open() || (*reader)->hold() == 0) return false;
            current[which] = reader->get();
            set.readers.push_back(std::move(reader));
        }
        return true;
    };
    if (!make(0, false)) return state.SkipWithError("cannot open the image");
    for (size_t m = 0; m < modules.size(); ++m)
        if (const char* error = check(current[m])) return state.SkipWithError(error);
    std::function<bool()> baselinePass;
    if (modules.size() > 1) baselinePass = passOf(&current[1]);
    // The buffer keeps each place for one round of the passes' orders: moved before every
    // iteration, it cost every pass but memcpy's about 3 % more (the first rows after a move),
    // which a host that reads into one buffer does not pay.
    const uint64_t orders = 2 * (2 + (baselinePass ? 1 : 0) + (streamPass ? 1 : 0));
    const auto prepare = [&](uint64_t iteration) {
        buffer.place(iteration / orders);
        return make(iteration % SETS, iteration % 2 == 1);
    };
    againstMemcpy(state, readsPerPass, image.imageBytes, passOf(&current[0]), std::move(memcpyPass),
                  baselinePass, prepare, std::move(streamPass));
}

// Every row of a stripped image with readRow, in order, into one row buffer.
void rows(benchmark::State& state, uint32_t rowBytes)
{
    const ImageFile& image = stripImage(rowBytes);
    if (!blocksAreContiguous(image)) return state.SkipWithError("strips are not contiguous");
    const uint8_t* start = imageStart(image);
    MovingBuffer row(rowBytes);
    const uint32_t count = image.rows;
    auto check = [&](QvImageReader* reader) -> const char* {
        // The rows handed out are the file's.
        for (uint32_t y : {0u, 1u, image.rows / 2 + 3, image.rows - 1}) {
            if (reader->readRow(y, row.data()) != 1 ||
                std::memcmp(row.data(), start + uint64_t{y} * rowBytes, rowBytes) != 0)
                return "a row differs from the file's bytes";
        }
        return nullptr;
    };
    auto passOf = [&](QvImageReader* const* current) -> std::function<bool()> {
        return [&row, count, current] {
            QvImageReader* reader = *current;
            uint8_t* out = row.data();
            bool ok = true;
            for (uint32_t y = 0; y < count; ++y) ok &= reader->readRow(y, out) == 1;
            return ok;
        };
    };
    auto memcpyPass = [&] {
        const uint8_t* source = start;
        uint8_t* out = row.data();
        for (uint32_t y = 0; y < count; ++y, source += rowBytes) {
            std::memcpy(out, source, rowBytes);
            benchmark::ClobberMemory();  // every copy happens, as every row read does
        }
        return true;
    };
    // The host's stream alone, called as a module's sequential rows call it (a seek to the first
    // strip, then its read through the interface for every row), with nothing of a module around
    // it: how much of a row's time is the stream's.
    BufferStream plain(image.bytes.data(), image.bytes.size());
    QvStream* volatile through = &plain;  // a call through the interface, not one inlined
    auto streamPass = [&, count, rowBytes] {
        QvStream* stream = through;
        const auto first = static_cast<uint32_t>(image.blockOffsets[0]);
        uint8_t* out = row.data();
        bool ok = stream->seek(static_cast<int32_t>(first), 0) == first;
        for (uint32_t y = 0; y < count; ++y) ok &= stream->read(out, rowBytes) == rowBytes;
        return ok;
    };
    eachModuleAgainstMemcpy(state, image, count, row, check, passOf, memcpyPass, streamPass);
}

// Every strip or tile with readRawBlock, in order, into one buffer of a block's size. file
// gives the image, built on first use (not when the benchmark is only registered).
void rawBlocks(benchmark::State& state, const ImageFile& (*file)())
{
    const ImageFile& image = file();
    const auto blocks = static_cast<uint32_t>(image.blockOffsets.size());
    MovingBuffer buffer(image.blockBytes);
    const uint8_t* data = image.bytes.data();
    auto check = [&](QvImageReader* reader) -> const char* {
        QvInfoSlot slot{};
        if (reader->getInfo(tag::StripByteCounts, &slot) != 1) return "no byte counts";
        const auto* counts = static_cast<const uint32_t*>(slot.pointer);
        for (uint32_t k = 0; k < blocks; ++k)
            if (counts[k] != image.blockBytes) return "unexpected byte count";
        for (uint32_t k : {0u, blocks - 1}) {
            if (reader->readRawBlock(k, buffer.data()) != 1 ||
                std::memcmp(buffer.data(), data + image.blockOffsets[k], image.blockBytes) != 0)
                return "a block differs from the file's bytes";
        }
        return nullptr;
    };
    auto passOf = [&](QvImageReader* const* current) -> std::function<bool()> {
        return [&buffer, blocks, current] {
            QvImageReader* reader = *current;
            uint8_t* out = buffer.data();
            bool ok = true;
            for (uint32_t k = 0; k < blocks; ++k) ok &= reader->readRawBlock(k, out) == 1;
            return ok;
        };
    };
    auto memcpyPass = [&] {
        uint8_t* out = buffer.data();
        for (uint32_t k = 0; k < blocks; ++k) {
            std::memcpy(out, data + image.blockOffsets[k], image.blockBytes);
            benchmark::ClobberMemory();
        }
        return true;
    };
    eachModuleAgainstMemcpy(state, image, blocks, buffer, check, passOf, memcpyPass);
}

// ---- Open and information queries.

// The queries a host makes of a file it has just opened to show it: ImageWidth, ImageLength,
// BitsPerSample, Compression, PhotometricInterpretation, ImageDescription, Software and
// XResolution.
constexpr uint32_t OPENING_QUERIES[] = {tag::ImageWidth,
                                        tag::ImageLength,
                                        tag::BitsPerSample,
                                        tag::Compression,
                                        tag::PhotometricInterpretation,
                                        tag::ImageDescription,
                                        tag::Software,
                                        tag::XResolution};

// Opens done in one pass: one open lasts about a microsecond, so a pass holds enough of them
// that the clock read around it does not count.
constexpr uint32_t OPENS_PER_PASS = 64;

// A reader made, opened, asked the opening queries, and destroyed (and so closed): one open as
// a folder view does it. False when the open or a query that must be answered fails. Kept out
// of line, so that callgrind can count the instructions of an open by its name.
[[gnu::noinline]] bool openAndAsk(const std::vector<uint8_t>& bytes, const Host& from)
{
    Reader reader(bytes, from);
    if (!reader.open()) return false;
    bool ok = true;
    for (uint32_t key : OPENING_QUERIES) {
        QvInfoSlot slot{};
        ok &= reader->getInfo(key, &slot) == 1;
        benchmark::DoNotOptimize(slot);
    }
    return ok;
}

void openFile(benchmark::State& state, ByteOrder order)
{
    const std::vector<uint8_t>& bytes = typicalFile(order);
    {
        Reader check(bytes);
        QvInfoSlot slot{};
        if (!check.open() || check->getInfo(tag::ImageWidth, &slot) != 1 || slot.integer != 640)
            return state.SkipWithError("the typical file does not open");
    }
    auto passOf = [&bytes](const Host& from) {
        return [&bytes, &from] {
            bool ok = true;
            for (uint32_t k = 0; k < OPENS_PER_PASS; ++k) ok &= openAndAsk(bytes, from);
            return ok;
        };
    };
    SideBySide passes;
    const size_t old = hasBaseline() ? passes.add(passOf(baseline())) : SIZE_MAX;
    AllocationMeter meter;
    const bool ok = passes.run(state, meter, passOf(host()));
    reportOperations(state, OPENS_PER_PASS, 0, meter);
    if (old != SIZE_MAX)
        reportBaseline(state, passes, old,
                       static_cast<double>(state.iterations()) * OPENS_PER_PASS);
    if (!ok) state.SkipWithError("an open or a query failed");
}

// Every key the module answers or refuses: each tag number it knows, and the host keys.
const std::vector<uint32_t>& everyKey()
{
    static const std::vector<uint32_t> keys = {tag::NewSubfileType,
                                               tag::SubfileType,
                                               tag::ImageWidth,
                                               tag::ImageLength,
                                               tag::BitsPerSample,
                                               tag::Compression,
                                               tag::PhotometricInterpretation,
                                               tag::Threshholding,
                                               tag::FillOrder,
                                               tag::DocumentName,
                                               tag::ImageDescription,
                                               tag::Make,
                                               tag::Model,
                                               tag::StripOffsets,
                                               tag::Orientation,
                                               tag::SamplesPerPixel,
                                               tag::RowsPerStrip,
                                               tag::StripByteCounts,
                                               tag::MinSampleValue,
                                               tag::MaxSampleValue,
                                               tag::XResolution,
                                               tag::YResolution,
                                               tag::PlanarConfiguration,
                                               tag::PageName,
                                               tag::XPosition,
                                               tag::YPosition,
                                               tag::T4Options,
                                               tag::T6Options,
                                               tag::ResolutionUnit,
                                               tag::PageNumber,
                                               tag::TransferFunction,
                                               tag::Software,
                                               tag::DateTime,
                                               tag::Artist,
                                               tag::HostComputer,
                                               tag::Predictor,
                                               tag::ColorMap,
                                               tag::HalftoneHints,
                                               tag::TileWidth,
                                               tag::TileLength,
                                               tag::TileOffsets,
                                               tag::TileByteCounts,
                                               tag::BadFaxLines,
                                               tag::CleanFaxData,
                                               tag::ConsecutiveBadFaxLines,
                                               tag::InkSet,
                                               tag::ExtraSamples,
                                               tag::Matteing,
                                               tag::DataType,
                                               tag::ImageDepth,
                                               tag::TileDepth,
                                               QV_KEY_4102,
                                               QV_KEY_410A,
                                               QV_KEY_411C,
                                               QV_KEY_STORED_IN_STRIPS,
                                               QV_KEY_PAGE_COUNT,
                                               QV_KEY_IS_COMPRESSED};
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
// With steps non-null, the allocations of the steps alone (not of the open and the count) go
// there.
bool walkPages(const std::vector<uint8_t>& bytes, uint32_t pages, const Host& from = host(),
               uint64_t* steps = nullptr)
{
    Reader reader(bytes, from);
    if (!reader.open()) return false;
    QvInfoSlot slot{};
    if (reader->getInfo(QV_KEY_PAGE_COUNT, &slot) != 1 || slot.integer != pages) return false;
    const uint64_t before = allocationsSoFar().malloc;
    int32_t page = 1;
    for (;;) {
        const int32_t next = reader->stepPages(1);
        if (next == page) break;
        page = next;
    }
    if (steps != nullptr) *steps = allocationsSoFar().malloc - before;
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
    return reader->getInfo(tag::ImageWidth, &full) == 1 &&
           reader->selectSubfile(tag::ImageWidth, &none) == 1 &&
           reader->getInfo(tag::ImageWidth, &reduced) == 1 && reduced.integer == 216 &&
           reader->selectSubfile(tag::ImageWidth, &full.integer) == 1;
}

// The walk over `pages` pages as the timed work. With smaller non-zero, each iteration also
// walks the file of `smaller` pages beside it, and reports the ratio of the two times: how the
// walk grows with the number of pages, measured in one go. The 10,000-page walk also runs the
// baseline module's walk beside it, and counts the allocations of its steps.
void pageBenchmark(benchmark::State& state, uint32_t pages, uint32_t smaller, bool subfile)
{
    const std::vector<uint8_t>& bytes = pagesFile(pages, subfile);
    const std::vector<uint8_t>& smallerBytes = pagesFile(smaller != 0 ? smaller : 1, subfile);
    SideBySide passes;
    const size_t small = smaller != 0 ? passes.add([&] {
        return subfile ? selectReducedAndBack(smallerBytes) : walkPages(smallerBytes, smaller);
    })
                                      : SIZE_MAX;
    const bool compared = !subfile && smaller != 0 && hasBaseline();
    const size_t old =
        compared ? passes.add([&] { return walkPages(bytes, pages, baseline()); }) : SIZE_MAX;
    uint64_t stepAllocations = 0;
    AllocationMeter meter;
    const bool ok = passes.run(state, meter, [&] {
        if (subfile) return selectReducedAndBack(bytes);
        uint64_t steps = 0;
        const bool walked = walkPages(bytes, pages, host(), &steps);
        stepAllocations = std::max(stepAllocations, steps);
        return walked;
    });
    reportOperations(state, subfile ? pages + 1 : pages, 0, meter);
    if (small != SIZE_MAX && passes.seconds(small) > 0)
        state.counters["ratio_to_smaller"] = passes.measuredSeconds() / passes.seconds(small);
    if (!subfile) state.counters["step_allocations"] = static_cast<double>(stepAllocations);
    if (old != SIZE_MAX)
        reportBaseline(state, passes, old, static_cast<double>(state.iterations()) * pages);
    if (!ok)
        state.SkipWithError(subfile ? "the reduced image was not selected"
                                    : "the page walk failed");
}

void registerAll()
{
    for (uint32_t rowBytes : {64u, 1024u, 16384u})
        benchmark::RegisterBenchmark(("rows/" + std::to_string(rowBytes) + "B").c_str(), rows,
                                     rowBytes)
            ->Unit(benchmark::kMillisecond);
    using File = const ImageFile& (*)();
    const File strips = []() -> const ImageFile& { return stripImage(1024); };
    benchmark::RegisterBenchmark("raw/strips", rawBlocks, strips)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("raw/tiles", rawBlocks, File{tileImage})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("open/little_endian", openFile, ByteOrder::Little)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("open/big_endian", openFile, ByteOrder::Big)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("getinfo/rgb", getInfoOfEveryKey, false)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("getinfo/palette", getInfoOfEveryKey, true)
        ->Unit(benchmark::kMicrosecond);
    // The 10,000-page walks also time the 1,000-page ones beside them, for their ratio.
    for (const char* stem : {"pages", "subfile"}) {
        const bool subfile = stem[0] == 's';
        benchmark::RegisterBenchmark((std::string(stem) + "/1000").c_str(), pageBenchmark, 1000u,
                                     0u, subfile)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(stem) + "/10000").c_str(), pageBenchmark, 10000u,
                                     1000u, subfile)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // --module=PATH measures another build than the one beside the program; --baseline_module
    // =PATH compares with one.
    // --write_pages_file=PATH writes the file of 10,000 pages the page walks read, and exits:
    // bench/run.sh times qvhost info on it.
    const std::string pagesPath = takeArgument("write_pages_file", argc, argv);
    if (!pagesPath.empty()) {
        return writeBytes(pagesPath, pagesFile(10000)) ? 0 : 1;
    }
    const std::string given = takeArgument("module", argc, argv);
    const std::string path = given.empty() ? defaultModulePath() : given;
    if (!loadModule(host(), path)) return 1;
    const std::string baselinePath = takeArgument("baseline_module", argc, argv);
    if (!baselinePath.empty()) {
        if (!loadModule(baseline(), baselinePath)) return 1;
        benchmark::AddCustomContext("baseline_module", baselinePath);
    }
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
    for (Host* h : {&host(), &baseline()}) {
        if (h->analyzer != nullptr) qvDestroy(h->analyzer);
        h->module.reset();
    }
    return 0;
}
