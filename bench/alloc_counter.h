// Counts heap allocations made anywhere in the process, the loaded module included: the
// benchmark binary replaces the global operator new and delete (every form) and interposes
// malloc, calloc, realloc and the aligned forms, forwarding them to glibc's allocator.
#ifndef BENCH_ALLOC_COUNTER_H
#define BENCH_ALLOC_COUNTER_H

#include <cstdint>

struct AllocationCount {
    uint64_t operatorNew;  // calls of any operator new or new[]
    uint64_t malloc;       // calls of malloc, calloc, realloc and the aligned forms
                           // (operator new allocates through malloc, so these include them)
};

AllocationCount allocationsSoFar();

// True when allocations made inside the dlopen'ed module are seen: an allocation made
// through the module's own code (creating an analyzer) moved both counters.
bool moduleAllocationsAreCounted(void (*allocateInModule)());

#endif
