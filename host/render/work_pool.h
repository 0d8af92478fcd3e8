// The threads of one render run: images and the bands of their PNGs are tasks on one queue.
//
// A task runs once, on whichever thread claims it first: a pool thread taking it from the queue,
// or the thread that waits for it (Task::wait runs a task nobody has claimed yet). So a thread
// waiting for its own tasks never waits on a queue that other waiting threads hold up, and a pool
// of no threads runs every task where it is waited for.
#ifndef HOST_RENDER_WORK_POOL_H
#define HOST_RENDER_WORK_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WorkPool {
public:
    class Task {
    public:
        explicit Task(std::function<void()> work) : work_(std::move(work)) {}
        Task(const Task&) = delete;
        Task& operator=(const Task&) = delete;

        // Runs the work here unless another thread has claimed it; false when one had.
        bool runHere();
        // Whether the work has run to its end (it may still be running on another thread).
        bool done() const;
        // Returns once the work has run: here, when nobody has claimed it yet.
        void wait();

    private:
        std::function<void()> work_;
        std::atomic<bool> claimed_{false};
        mutable std::mutex mutex_;
        std::condition_variable finished_;
        bool done_ = false;
    };

    // threads of its own, besides the threads that wait for tasks; 0 runs every task where it
    // is waited for. Fewer when the system gives no more.
    explicit WorkPool(int threads);
    ~WorkPool();  // lets the threads finish the task each is running, and joins them
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // The threads it has.
    size_t threads() const { return threads_.size(); }

    // Whether a thread of its own waits for work that nothing queued will give it.
    bool hasIdleThread();

    // Queues work; the task is done once wait() returns. The work must not throw.
    std::shared_ptr<Task> submit(std::function<void()> work);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::shared_ptr<Task>> queue_;
    size_t idle_ = 0;  // threads waiting for a task
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

#endif
