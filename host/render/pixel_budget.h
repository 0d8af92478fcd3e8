// One bound on the bytes of pixels that all render workers hold together: a worker takes what
// its image needs before it starts and waits while the rest of the bound is in use.
#ifndef HOST_RENDER_PIXEL_BUDGET_H
#define HOST_RENDER_PIXEL_BUDGET_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

class PixelBudget {
public:
    explicit PixelBudget(uint64_t bytes) : bound_(bytes), free_(bytes) {}

    // The whole bound: an image that needs more is never rendered.
    uint64_t bound() const { return bound_; }

    // Waits until bytes are free and takes them; bytes must be at most the whole bound.
    void take(uint64_t bytes)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait(lock, [&] { return free_ >= bytes; });
        free_ -= bytes;
    }
    void give(uint64_t bytes)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            free_ += bytes;
        }
        freed_.notify_all();
    }

    // Holds bytes of a budget for its lifetime.
    class Share {
    public:
        Share(PixelBudget& budget, uint64_t bytes) : budget_(budget), bytes_(bytes)
        {
            budget_.take(bytes_);
        }
        ~Share() { budget_.give(bytes_); }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

    private:
        PixelBudget& budget_;
        uint64_t bytes_;
    };

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    const uint64_t bound_;
    uint64_t free_;
};

#endif
