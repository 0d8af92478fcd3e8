// `qvhost render` timed whole, as a person runs it, on one thread: a 1,000-page fax file, a
// 10,000 x 10,000 8-bit grey photo-like image in Deflate and in LZW (strips of 16 rows), and a
// 10,000 x 10,000 RGB one in LZW with the horizontal predictor, each read through the module
// from memory and written as PNGs into a temporary folder. Counters give the shares of the time
// spent in the decoders, in writing PNGs, and elsewhere (the module's reads and page steps, the
// pixel conversion, allocations).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "bench_arguments.h"
#include "decode/fax_encoder.h"
#include "host/render/render.h"
#include "host/session/buffer_stream.h"
#include "host/session/module_loader.h"
#include "support/encoders/lzw_encoder.h"
#include "support/tiff_builder.h"
#include "tiff/tags.h"

namespace {

constexpr uint32_t FAX_PAGES = 1000;
constexpr uint32_t FAX_WIDTH = 1728;   // a fax line at 204 dots per inch
constexpr uint32_t FAX_LENGTH = 1145;  // A4 at 98 lines per inch
constexpr uint32_t SIDE = 10000;
constexpr uint32_t ROWS_PER_STRIP = 16;

// A small generator of its own, so that the files are the same on every run and machine.
struct Lcg {
    uint32_t state;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// A page of text between margins: lines of words, each word letters of 6 to 14 pixels with
// 3-pixel gaps, 14 rows high, some with a stroke below the line.
Bilevel textPage(uint32_t seed)
{
    Bilevel page(FAX_WIDTH, FAX_LENGTH);
    Lcg rng{seed};
    for (uint32_t line = 100; line + 20 < FAX_LENGTH - 80; line += 26) {
        for (uint32_t x = 120; x + 160 < FAX_WIDTH;) {
            const uint32_t letters = 2 + rng.next() % 9;
            for (uint32_t l = 0; l < letters; ++l) {
                const uint32_t width = 6 + rng.next() % 9;
                const uint32_t bottom = line + (rng.next() % 6 == 0 ? 18 : 14);
                for (uint32_t y = line + rng.next() % 4; y < bottom; ++y)
                    for (uint32_t i = x; i < x + width; ++i) page.set(i, y, true);
                x += width + 3;
            }
            x += 12;
        }
    }
    return page;
}

std::vector<uint8_t> faxFile()
{
    TiffBuilder b(ByteOrder::Little);
    FaxEncoding t6;
    for (uint32_t k = 0; k < FAX_PAGES; ++k) {
        if (k > 0) b.directory();
        b.longs(tag::NewSubfileType, {2})
            .longs(tag::ImageWidth, {FAX_WIDTH})
            .longs(tag::ImageLength, {FAX_LENGTH})
            .shorts(tag::BitsPerSample, {1})
            .shorts(tag::Compression, {4})
            .shorts(tag::PhotometricInterpretation, {0})
            .longs(tag::RowsPerStrip, {FAX_LENGTH});
        b.strips({encodeFax(textPage(k % 16), t6)});
    }
    return b.build();
}

// A photo-like picture: broad gradients, a little noise; channels 1 (grey) or 3 (RGB, each
// channel its own gradient). Its strips of ROWS_PER_STRIP rows, each as encode makes it.
template <typename Encode>
std::vector<std::vector<uint8_t>> photoStrips(uint16_t channels, Encode encode)
{
    Lcg rng{7};
    std::vector<std::vector<uint8_t>> strips;
    std::vector<uint8_t> rows(size_t{SIDE} * channels * ROWS_PER_STRIP);
    for (uint32_t first = 0; first < SIDE; first += ROWS_PER_STRIP) {
        uint8_t* at = rows.data();
        for (uint32_t r = 0; r < ROWS_PER_STRIP; ++r) {
            const uint32_t y = first + r;
            for (uint32_t x = 0; x < SIDE; ++x)
                for (uint16_t c = 0; c < channels; ++c)
                    *at++ = static_cast<uint8_t>(((x / (40 + 13 * c) + y / (60 - 17 * c)) % 200) +
                                                 20 + rng.next() % 7);
        }
        strips.push_back(encode(rows));
    }
    return strips;
}

std::vector<uint8_t> photoFile(uint16_t channels, uint16_t compression, uint16_t predictor,
                               const std::vector<std::vector<uint8_t>>& strips)
{
    TiffBuilder b(ByteOrder::Little);
    b.longs(tag::ImageWidth, {SIDE})
        .longs(tag::ImageLength, {SIDE})
        .shorts(tag::BitsPerSample, std::vector<uint16_t>(channels, 8))
        .shorts(tag::Compression, {compression})
        .shorts(tag::PhotometricInterpretation, {static_cast<uint16_t>(channels == 3 ? 2 : 1)})
        .shorts(tag::SamplesPerPixel, {channels})
        .longs(tag::RowsPerStrip, {ROWS_PER_STRIP})
        .shorts(tag::Predictor, {predictor})
        .strips(strips);
    return b.build();
}

std::vector<uint8_t> lzwFile()
{
    return photoFile(1, 5, 1, photoStrips(1, [](const std::vector<uint8_t>& rows) {
                         return encodeLzw(rows.data(), rows.size());
                     }));
}

std::vector<uint8_t> deflateFile()
{
    return photoFile(1, 8, 1, photoStrips(1, [](const std::vector<uint8_t>& rows) {
                         uLongf size = compressBound(static_cast<uLong>(rows.size()));
                         std::vector<uint8_t> out(size);
                         compress2(out.data(), &size, rows.data(), static_cast<uLong>(rows.size()),
                                   Z_DEFAULT_COMPRESSION);
                         out.resize(size);
                         return out;
                     }));
}

// RGB with the horizontal predictor: each sample less the one of its channel to the left.
std::vector<uint8_t> rgbFile()
{
    return photoFile(3, 5, 2, photoStrips(3, [](std::vector<uint8_t> rows) {
                         const size_t row = size_t{SIDE} * 3;
                         for (size_t r = 0; r < rows.size() / row; ++r)
                             for (size_t i = row; i-- > 3;)
                                 rows[r * row + i] = static_cast<uint8_t>(rows[r * row + i] -
                                                                          rows[r * row + i - 3]);
                         return encodeLzw(rows.data(), rows.size());
                     }));
}

LoadedModule& module()
{
    static std::unique_ptr<LoadedModule> loaded = [] {
        std::string error;
        auto m = LoadedModule::load(defaultModulePath(), error);
        if (!m) {
            std::fprintf(stderr, "render_bench: %s\n", error.c_str());
            std::exit(1);
        }
        return m;
    }();
    return *loaded;
}

void renderWhole(benchmark::State& state, const std::vector<uint8_t>& file)
{
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("qv-render-bench-" + std::to_string(getpid()));
    RenderTimes times;
    RenderOptions options;
    options.times = &times;
    double total = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        BufferStream stream(file.data(), file.size());
        std::ostringstream report;
        std::string error;
        if (exitStatus(renderFile(module(), stream, out.string(), options, report, error)) != 0)
            state.SkipWithError(error.empty() ? report.str().c_str() : error.c_str());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    std::filesystem::remove_all(out);
    state.counters["decoding_share"] = times.decoding / total;
    state.counters["png_share"] = times.pngWriting / total;
    state.counters["elsewhere_share"] = (total - times.decoding - times.pngWriting) / total;
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

void renderFax(benchmark::State& state)
{
    static const std::vector<uint8_t> file = faxFile();
    renderWhole(state, file);
}

void renderLzw(benchmark::State& state)
{
    static const std::vector<uint8_t> file = lzwFile();
    renderWhole(state, file);
}

void renderDeflate(benchmark::State& state)
{
    static const std::vector<uint8_t> file = deflateFile();
    renderWhole(state, file);
}

void renderRgb(benchmark::State& state)
{
    static const std::vector<uint8_t> file = rgbFile();
    renderWhole(state, file);
}

}  // namespace

BENCHMARK(renderFax)
    ->Name("render/fax-1000-pages")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(renderLzw)
    ->Name("render/lzw-grey-10000x10000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(renderDeflate)
    ->Name("render/deflate-grey-10000x10000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(renderRgb)
    ->Name("render/lzw-predictor-rgb-10000x10000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// --write_fax_file=PATH, --write_lzw_file=PATH, --write_deflate_file=PATH and
// --write_rgb_file=PATH write those files and exit: bench/run.sh renders them with qvhost
// itself, and with the qvhost of an earlier commit.
int main(int argc, char** argv)
{
    const struct {
        std::string path;
        std::vector<uint8_t> (*make)();
    } files[] = {
        {takeArgument("write_fax_file", argc, argv), faxFile},
        {takeArgument("write_lzw_file", argc, argv), lzwFile},
        {takeArgument("write_deflate_file", argc, argv), deflateFile},
        {takeArgument("write_rgb_file", argc, argv), rgbFile},
    };
    bool writing = false, written = true;
    for (const auto& file : files) {
        if (file.path.empty()) continue;
        writing = true;
        written = written && writeBytes(file.path, file.make());
    }
    if (writing) return written ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
