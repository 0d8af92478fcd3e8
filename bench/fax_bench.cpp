// The fax decoders on an A4 text page at 300 dpi, one benchmark per coding: decoded bytes per
// second, and beside them a memcpy of the same output bytes into a warm buffer, timed in the
// same iterations, so that the ratio of the two times holds on a busy machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "decode/decoders.h"
#include "fax_encoder.h"
#include "text_page.h"

namespace {

using qvdecode::FaxCoding;

void decodePage(benchmark::State& state, FaxEncoding encoding)
{
    const Bilevel& page = textPage();
    const std::vector<uint8_t> coded = encodeFax(page, encoding);
    const qvdecode::FaxFormat format = encoding.format(page.width);
    std::vector<uint8_t> out(page.bits.size());
    const qvdecode::OutputRows rows{out.data(), page.rowBytes(), page.height};
    const qvdecode::InputBytes in{coded.data(), coded.size()};

    const qvdecode::DecodeResult check = qvdecode::decodeFax(format, in, rows);
    if (!check.ok() || out != page.bits)
        return state.SkipWithError("the page does not decode to itself");

    std::vector<uint8_t> copy(out.size());
    using Clock = std::chrono::steady_clock;
    Clock::duration decodeTime{}, copyTime{};
    bool failed = false;
    for (auto _ : state) {
        auto start = Clock::now();
        failed |= !qvdecode::decodeFax(format, in, rows).ok();
        benchmark::ClobberMemory();
        decodeTime += Clock::now() - start;

        state.PauseTiming();
        start = Clock::now();
        std::memcpy(copy.data(), page.bits.data(), page.bits.size());
        benchmark::ClobberMemory();
        copyTime += Clock::now() - start;
        state.ResumeTiming();
    }
    if (failed) return state.SkipWithError("a decode failed");
    const auto iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(out.size()));
    const double decodeSeconds = std::chrono::duration<double>(decodeTime).count();
    const double copySeconds = std::chrono::duration<double>(copyTime).count();
    state.counters["coded_bytes"] = static_cast<double>(coded.size());
    state.counters["memcpy_bytes_per_second"] =
        static_cast<double>(out.size()) * iterations / copySeconds;
    // How many times longer the decode takes than the copy (the target is at most 150).
    state.counters["times_memcpy"] = decodeSeconds / copySeconds;
}

FaxEncoding coding(FaxCoding c, bool twoDimensional = false)
{
    FaxEncoding e;
    e.coding = c;
    e.twoDimensional = twoDimensional;
    e.k = 4;  // a one-dimensional row in every four, as fine-resolution fax sends them
    return e;
}

BENCHMARK_CAPTURE(decodePage, t6, coding(FaxCoding::t6))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodePage, t4_2d, coding(FaxCoding::t4, true))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodePage, t4_1d, coding(FaxCoding::t4))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodePage, modified_huffman, coding(FaxCoding::modifiedHuffman))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
