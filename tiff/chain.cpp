#include "chain.h"

#include <cstring>
#include <new>

bool chainHasEarlier(const TiffChain& chain, uint32_t before, uint32_t offset)
{
    const uint32_t known = before < chain.count ? before : chain.count;
    for (uint32_t k = 0; k < known; ++k)
        if (chain.offsets[k] == offset) return true;
    return false;
}

bool chainRecord(TiffChain& chain, uint32_t index, uint32_t offset)
{
    if (index < chain.count) return chain.offsets[index] == offset;
    if (index != chain.count) return false;
    if (chain.count == chain.capacity) {
        const uint32_t capacity = chain.capacity == 0 ? 16 : chain.capacity * 2;
        if (capacity <= chain.capacity) return false;
        uint32_t* grown = new (std::nothrow) uint32_t[capacity];
        if (grown == nullptr) return false;
        if (chain.count != 0) std::memcpy(grown, chain.offsets, chain.count * sizeof(uint32_t));
        delete[] chain.offsets;
        chain.offsets = grown;
        chain.capacity = capacity;
    }
    chain.offsets[chain.count++] = offset;
    return true;
}

void chainRelease(TiffChain& chain)
{
    delete[] chain.offsets;
    chain = TiffChain{};
}
