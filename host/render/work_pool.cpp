#include "host/render/work_pool.h"

#include <system_error>

bool WorkPool::Task::runHere()
{
    if (claimed_.exchange(true)) return false;
    work_();
    work_ = nullptr;  // what it holds goes now, not when the last queue lets go of the task
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    finished_.notify_all();
    return true;
}

bool WorkPool::Task::done() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

void WorkPool::Task::wait()
{
    if (runHere()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return done_; });
}

WorkPool::WorkPool(int threads)
{
    try {
        for (int t = 0; t < threads; ++t) threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
        // The system gives no more threads: those started, and the waiting threads, do the work.
    }
}

WorkPool::~WorkPool()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool WorkPool::hasIdleThread()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return idle_ > queue_.size();
}

std::shared_ptr<WorkPool::Task> WorkPool::submit(std::function<void()> work)
{
    auto task = std::make_shared<Task>(std::move(work));
    if (threads_.empty()) return task;  // run where it is waited for
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(task);
    }
    queued_.notify_one();
    return task;
}

void WorkPool::run()
{
    for (;;) {
        std::shared_ptr<Task> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++idle_;
            queued_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            --idle_;
            // Stopping leaves queued tasks to the threads that wait for them.
            if (stop_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task->runHere();  // a task its waiter took already is passed over
    }
}
