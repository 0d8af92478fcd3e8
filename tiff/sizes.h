// Size arithmetic that cannot wrap, and allocation that cannot throw.
#ifndef TIFF_SIZES_H
#define TIFF_SIZES_H

#include <cstddef>
#include <cstdint>
#include <new>

constexpr bool fitsIn32(uint64_t value) { return value <= 0xFFFFFFFFu; }

// ceil(a / b) without wrap-around; b must not be 0.
constexpr uint64_t ceilDiv(uint64_t a, uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// A new array of count elements, or null when its byte count does not fit the address space
// or memory is exhausted.
template <class T>
T* newArray(uint64_t count)
{
    if (count > SIZE_MAX / sizeof(T)) return nullptr;
    return new (std::nothrow) T[static_cast<size_t>(count)];
}

#endif
