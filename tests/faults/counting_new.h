// This test program's own global operator new and delete (every form, the nothrow ones too):
// they count live allocations, and while armed they count the allocations made and fail the
// one chosen, the nothrow forms by returning null and the others by throwing std::bad_alloc.
#ifndef TESTS_FAULTS_COUNTING_NEW_H
#define TESTS_FAULTS_COUNTING_NEW_H

#include <cstdint>

namespace counting_new {

constexpr uint64_t NEVER = UINT64_MAX;

// Starts counting allocations from 0; allocation number failAt (NEVER: none) fails.
void arm(uint64_t failAt);
void disarm();

uint64_t made();  // allocations made since arm()
bool failed();    // whether the chosen allocation was reached since arm()
int64_t live();   // allocations not yet released, over the whole program

}  // namespace counting_new

#endif
