/*
 * Keeps two process-wide call counters and raises them from replacements of the C allocation
 * functions and of operator new. Plain operator new goes through std::malloc, which resolves to
 * the malloc defined below, so one call raises both counters; its aligned forms go straight to
 * glibc and raise both themselves. Releasing memory is not counted. Two readings of
 * allocationsSoFar are compared to learn what was allocated between them.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// glibc's own allocator entry points, which the interposed functions forward to.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

// Both counters are constant-initialized, so they are ready for allocations made by static
// initializers before main. Relaxed order is enough, since no other data is published through
// them.
std::atomic<uint64_t> newCalls{0};
std::atomic<uint64_t> mallocCalls{0};

void* counted(size_t size)
{
    newCalls.fetch_add(1, std::memory_order_relaxed);
    // mallocCalls must not be raised here, because the interposed malloc does it. A size of 0
    // becomes 1, so that a null result can only mean failure.
    void* p = std::malloc(size == 0 ? 1 : size);
    return p;
}

void* countedAligned(size_t size, std::align_val_t alignment)
{
    newCalls.fetch_add(1, std::memory_order_relaxed);
    // __libc_memalign bypasses the interposed functions, so the malloc count has to be raised by
    // hand.
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size);
}

}  // namespace

AllocationCount allocationsSoFar()
{
    return AllocationCount{newCalls.load(std::memory_order_relaxed),
                           mallocCalls.load(std::memory_order_relaxed)};
}

bool moduleAllocationsAreCounted(void (*allocateInModule)())
{
    const AllocationCount before = allocationsSoFar();
    allocateInModule();
    const AllocationCount after = allocationsSoFar();
    // Both must move: from {5, 9}, a reading of {6, 10} passes, while {5, 10}, left by a bare
    // malloc, fails. Allocations on other threads count too.
    return after.operatorNew > before.operatorNew && after.malloc > before.malloc;
}

// ---- malloc and friends, interposed for the whole process.
extern "C" {

void* malloc(size_t size) noexcept
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    // Calling std::malloc here would come back to this function and recurse without end.
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) noexcept
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}

void free(void* pointer) noexcept { __libc_free(pointer); }

void* memalign(size_t alignment, size_t size) noexcept
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    // Alignment 24 is refused because 24 & 23 is 16; 64 passes because 64 & 63 is 0. A refused
    // call has already been counted, and *out stays untouched on either error.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}

}  // extern "C"

// ---- The global operator new and delete, every replaceable form.
void* operator new(size_t size)
{
    void* p = counted(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size)
{
    void* p = counted(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new(size_t size, std::align_val_t alignment)
{
    void* p = countedAligned(size, alignment);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    void* p = countedAligned(size, alignment);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return countedAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return countedAligned(size, alignment);
}

// The delete forms can ignore size and alignment, because glibc's free takes blocks from
// __libc_malloc and __libc_memalign alike and does nothing on null.
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    __libc_free(p);
}
