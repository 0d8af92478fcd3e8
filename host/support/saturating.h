// Sizes worked out in 64 bits that stop at the largest value instead of wrapping, so that a
// bound checked against them refuses what does not fit.
#ifndef HOST_SUPPORT_SATURATING_H
#define HOST_SUPPORT_SATURATING_H

#include <cstdint>

inline uint64_t timesOrMax(uint64_t a, uint64_t b)
{
    if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
    return a * b;
}

inline uint64_t plusOrMax(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

#endif
