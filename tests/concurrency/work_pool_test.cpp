// The render pool: every task runs once, on a pool thread or where it is waited for, and a
// thread waiting for its own tasks never deadlocks the pool; a PNG's bands compressed on any
// number of threads give the same bytes (under ThreadSanitizer in the tsan preset).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "host/render/png_writer.h"
#include "host/render/work_pool.h"

namespace {

TEST(ConcurrencyWorkPool, EveryTaskRunsOnceWhoeverTakesIt)
{
    for (const int threads : {0, 1, 4}) {
        WorkPool pool(threads);
        std::vector<std::atomic<int>> runs(500);
        std::vector<std::shared_ptr<WorkPool::Task>> tasks;
        for (auto& count : runs) tasks.push_back(pool.submit([&count] { ++count; }));
        // Waited for from the last: the waiter takes those no pool thread has yet.
        for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
            (*it)->wait();
            EXPECT_TRUE((*it)->done());
        }
        for (const auto& count : runs) ASSERT_EQ(count.load(), 1) << threads << " threads";
    }
}

TEST(ConcurrencyWorkPool, APoolOfNoThreadsRunsATaskWhereItIsWaitedFor)
{
    WorkPool pool(0);
    std::thread::id ranOn;
    const auto task = pool.submit([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_FALSE(task->done());
    task->wait();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(ConcurrencyWorkPool, TasksWaitingForTheirOwnTasksDoNotHoldThePoolUp)
{
    // Every pool thread runs a task that waits for tasks queued behind it: those run where they
    // are waited for.
    WorkPool pool(2);
    std::atomic<int> inner{0};
    std::vector<std::shared_ptr<WorkPool::Task>> outer;
    for (int k = 0; k < 4; ++k)
        outer.push_back(pool.submit([&] {
            std::vector<std::shared_ptr<WorkPool::Task>> own;
            for (int j = 0; j < 8; ++j) own.push_back(pool.submit([&] { ++inner; }));
            for (const auto& task : own) task->wait();
        }));
    for (const auto& task : outer) task->wait();
    EXPECT_EQ(inner.load(), 32);
}

class Bytes : public ByteSink {
public:
    bool write(const uint8_t* data, size_t size) override
    {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    }
    bool close() override { return true; }
    std::string error() const override { return {}; }
    std::vector<uint8_t> bytes;
};

TEST(ConcurrencyWorkPool, APngsBandsGiveTheSameBytesOnAnyNumberOfThreads)
{
    constexpr uint32_t WIDTH = 333, HEIGHT = 250;
    const PictureFormat rgb{3, 8, false};
    std::vector<uint8_t> rows(size_t{WIDTH} * 3 * HEIGHT);
    uint32_t state = 1;
    for (uint8_t& b : rows) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 26);
    std::vector<uint8_t> first;
    for (const int threads : {0, 1, 3}) {
        WorkPool pool(threads);
        Bytes png;
        {
            // Bands of 4 rows, handed in pieces of 7 rows that cross them.
            PngWriter writer(png, WIDTH, HEIGHT, rgb, {}, {&pool, 4 * (WIDTH * 3 + 1)});
            for (uint32_t top = 0; top < HEIGHT; top += 7)
                ASSERT_TRUE(writer.writeRows(rows.data() + size_t{WIDTH} * 3 * top,
                                             std::min<uint32_t>(7, HEIGHT - top)));
            ASSERT_TRUE(writer.finish());
        }
        if (first.empty()) first = png.bytes;
        EXPECT_EQ(png.bytes, first) << threads << " threads";
    }
}

// Pools made and ended, round after round, each compressing a PNG's bands on its threads: what
// compressing keeps for the next band must outlive no thread's storage (on Windows, an object a
// thread keeps until it ends is destroyed after the storage it lives in).
TEST(ConcurrencyWorkPool, PoolThreadsThatCompressedBandsEnd)
{
    const PictureFormat grey{1, 8, false};
    std::vector<uint8_t> rows(size_t{64} * 64);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 5 / 3);
    std::vector<uint8_t> first;
    for (int round = 0; round < 30; ++round) {
        WorkPool pool(4);
        Bytes png;
        {
            PngWriter writer(png, 64, 64, grey, {}, {&pool, 4 * 65});
            ASSERT_TRUE(writer.writeRows(rows.data(), 64));
            ASSERT_TRUE(writer.finish());
        }
        if (first.empty()) first = png.bytes;
        ASSERT_EQ(png.bytes, first) << "round " << round;
    }
}

}  // namespace
