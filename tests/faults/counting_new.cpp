/*
 * Backs the global new and delete operators with malloc and free, so a test can make one chosen
 * allocation fail and measure what stays unreleased. The operators below funnel into allocate and
 * release, which share the atomic counters that arm, disarm and the getters set and read. A test
 * calls arm, runs its code, then disarm; made and failed keep their values until the next arm.
 */
#include "counting_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> armed{false};
std::atomic<uint64_t> madeCount{0};
std::atomic<uint64_t> failAtIndex{counting_new::NEVER};
std::atomic<bool> failedFlag{false};
std::atomic<int64_t> liveCount{0};

// Null when this allocation is the one chosen to fail.
void* allocate(std::size_t size)
{
    if (armed.load(std::memory_order_relaxed)) {
        // The index is the count before this call, and the failing call counts too: after arm(2)
        // the third allocation fails and made() gives 3. Later ones succeed.
        const uint64_t index = madeCount.fetch_add(1, std::memory_order_relaxed);
        if (index == failAtIndex.load(std::memory_order_relaxed)) {
            failedFlag.store(true, std::memory_order_relaxed);
            return nullptr;
        }
    }
    // malloc(0) may return null, which would pass for a failure.
    void* p = std::malloc(size != 0 ? size : 1);
    if (p != nullptr) liveCount.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void release(void* p) noexcept
{
    // Deleting null is legal and must not lower the live count.
    if (p == nullptr) return;
    liveCount.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}

void* allocateOrThrow(std::size_t size)
{
    void* p = allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

namespace counting_new {

void arm(uint64_t failAt)
{
    madeCount = 0;
    failedFlag = false;
    failAtIndex = failAt;
    // Set last, so counting starts with the new values in place.
    armed = true;
}

void disarm()
{
    armed = false;
    failAtIndex = NEVER;
}

uint64_t made() { return madeCount.load(); }
bool failed() { return failedFlag.load(); }
int64_t live() { return liveCount.load(); }

}  // namespace counting_new

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
