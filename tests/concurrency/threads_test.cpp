// Readers on many threads at once, each over its own copy of a file, running whole host
// sessions: every session must give exactly what the same session gives on one thread. Run
// under ThreadSanitizer (the tsan preset) it also shows that nothing the readers share (the
// analyzer, the module's constant tables) is written while they run.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "decode/decoders.h"
#include "host/session/buffer_stream.h"
#include "support/encoders/test_images.h"
#include "support/host_drive.h"
#include "support/module_exports.h"
#include "support/robust_fixtures.h"

namespace {

constexpr int THREADS = 8;
constexpr int ROUNDS = 2;

drive::Options sessionOptions()
{
    drive::Options options;
    options.fullSweep = false;
    options.maxImages = 10;
    options.maxRows = 16;
    options.maxBlocks = 16;
    options.reopen = drive::Reopen::Light;
    options.abortOnViolation = false;
    return options;
}

drive::Result session(const std::vector<uint8_t>& bytes)
{
    BufferStream stream(bytes.data(), bytes.size());
    return drive::runSession(linkedModule(), stream, bytes.size(), sessionOptions());
}

TEST(Concurrency, SessionsOnThreadsGiveWhatOneThreadGives)
{
    const std::vector<robust::Fixture> inputs =
        robust::sessionInputs({QV_SAMPLES_DIR, QV_CORPUS_DIR});
    ASSERT_GE(inputs.size(), 10u);
    std::vector<uint64_t> expected;
    for (const robust::Fixture& input : inputs) {
        const drive::Result r = session(input.bytes);
        ASSERT_EQ(r.violations, 0u) << input.name << ": " << r.firstViolation;
        expected.push_back(r.digest);
    }

    // Thread t takes the inputs in its own order, each time over its own copy of the bytes.
    std::atomic<int> waiting{THREADS};
    std::vector<std::vector<uint64_t>> got(THREADS);
    std::vector<uint32_t> violations(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();  // all start together
            for (int round = 0; round < ROUNDS; ++round) {
                for (size_t n = 0; n < inputs.size(); ++n) {
                    const size_t i = (n + static_cast<size_t>(t) * 5 + static_cast<size_t>(round)) %
                                     inputs.size();
                    const std::vector<uint8_t> own = inputs[i].bytes;
                    const drive::Result r = session(own);
                    violations[t] += r.violations;
                    got[t].push_back(r.digest == expected[i] ? 1 : 0);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(violations[t], 0u) << "thread " << t;
        for (size_t n = 0; n < got[t].size(); ++n)
            EXPECT_EQ(got[t][n], 1u) << "thread " << t << ", session " << n << " differs";
    }
}

// One analyzer serves every thread: it holds no state.
TEST(Concurrency, OneAnalyzerIdentifiesAndCreatesReadersOnThreads)
{
    const std::vector<robust::Fixture> inputs = robust::fixtures();
    QvFileAnalyzer* analyzer = newQvFileAnalyzer();
    ASSERT_NE(analyzer, nullptr);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 50; ++n) {
                const robust::Fixture& input = inputs[static_cast<size_t>(t + n) % inputs.size()];
                BufferStream stream(input.bytes.data(), input.bytes.size());
                if (analyzer->identify(&stream, "TIFF") != 2) ++failures;
                QvImageReader* reader = analyzer->createReader(&stream);
                if (reader == nullptr || reader->open(0) != 1) ++failures;
                QvInfoSlot slot{};
                if (reader != nullptr && reader->getInfo(256, &slot) != 1) ++failures;
                qvDestroy(reader);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    qvDestroy(analyzer);
    EXPECT_EQ(failures.load(), 0);
}

// The first Deflate blocks of a process decoded on many threads at the same moment: libdeflate
// picks its routines on first use, which must not be a race (ThreadSanitizer, in the tsan preset,
// runs this test in a process of its own).
TEST(Concurrency, FirstDeflateBlocksOfAProcessOnThreadsAtOnce)
{
    const TestImage im = photoImage(64, 8);
    uLongf size = compressBound(static_cast<uLong>(im.pixels.size()));
    std::vector<uint8_t> z(size);
    ASSERT_EQ(compress2(z.data(), &size, im.pixels.data(), static_cast<uLong>(im.pixels.size()), 6),
              Z_OK);
    z.resize(size);
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            std::vector<uint8_t> out(im.pixels.size());
            while (!go.load()) std::this_thread::yield();
            const qvdecode::DecodeResult r =
                qvdecode::decodeDeflate({z.data(), z.size()}, {out.data(), im.rowBytes(), 8});
            if (r.status != qvdecode::DecodeStatus::complete || out != im.pixels) ++failures;
        });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// Deflate blocks decoded on many threads at once, each thread with its own decompressor: whole
// strips (libdeflate) and cut ones (zlib after libdeflate gives up) decode as on one thread.
TEST(Concurrency, DeflateBlocksOnThreadsDecodeAsOnOne)
{
    const TestImage im = photoImage(256, 64);
    constexpr uint32_t ROWS = 8;
    const size_t stripBytes = im.rowBytes() * ROWS;
    std::vector<std::vector<uint8_t>> blocks;
    for (size_t at = 0; at < im.pixels.size(); at += stripBytes) {
        uLongf size = compressBound(static_cast<uLong>(stripBytes));
        std::vector<uint8_t> z(size);
        ASSERT_EQ(
            compress2(z.data(), &size, im.pixels.data() + at, static_cast<uLong>(stripBytes), 6),
            Z_OK);
        z.resize(size);
        blocks.push_back(z);
        z.resize(size / 2);  // cut: only the rows before the cut
        blocks.push_back(z);
    }
    auto decode = [&](size_t k, std::vector<uint8_t>& out) {
        return qvdecode::decodeDeflate({blocks[k].data(), blocks[k].size()},
                                       {out.data(), im.rowBytes(), ROWS});
    };
    std::vector<qvdecode::DecodeResult> expected;
    std::vector<std::vector<uint8_t>> expectedRows;
    for (size_t k = 0; k < blocks.size(); ++k) {
        std::vector<uint8_t> out(stripBytes);
        expected.push_back(decode(k, out));
        expectedRows.push_back(out);
    }

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            std::vector<uint8_t> out(stripBytes);
            for (int round = 0; round < 20; ++round) {
                for (size_t n = 0; n < blocks.size(); ++n) {
                    const size_t k = (n + static_cast<size_t>(t) * 3) % blocks.size();
                    const qvdecode::DecodeResult r = decode(k, out);
                    const bool same = r.status == expected[k].status &&
                                      r.rowsComplete == expected[k].rowsComplete &&
                                      std::memcmp(out.data(), expectedRows[k].data(),
                                                  r.rowsComplete * im.rowBytes()) == 0;
                    if (!same) ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(expected[0].status, qvdecode::DecodeStatus::complete);
    EXPECT_EQ(expected[1].status, qvdecode::DecodeStatus::truncated);
    EXPECT_GT(expected[1].rowsComplete, 0u);
}

}  // namespace
