#include "chain.h"

#include <cstring>

#include "sizes.h"

namespace {

constexpr uint32_t NOT_FOUND = 0xFFFFFFFF;
constexpr uint32_t MAX_CAPACITY = 1u << 30;  // 2 x capacity slots stay within 32 bits

// Fibonacci hashing: directory offsets are often multiples of small numbers, which the
// multiplication spreads over the high bits.
inline uint32_t slotOf(uint32_t offset, uint32_t slotCount)
{
    return static_cast<uint32_t>((uint64_t{offset} * 0x9E3779B97F4A7C15ull) >> 32) &
           (slotCount - 1);
}

void insertSlot(uint32_t* slots, uint32_t slotCount, const uint32_t* offsets, uint32_t index)
{
    uint32_t s = slotOf(offsets[index], slotCount);
    while (slots[s] != 0) s = (s + 1) & (slotCount - 1);
    slots[s] = index + 1;
}

// The first directory at offset. The chain bound keeps the offsets of a chain apart; should
// one come twice all the same, the probe meets the earlier directory first, since directories
// are inserted in chain order.
uint32_t indexOf(const TiffChain& chain, uint32_t offset)
{
    if (chain.count == 0) return NOT_FOUND;
    const uint32_t slotCount = 2 * chain.capacity;
    for (uint32_t s = slotOf(offset, slotCount);; s = (s + 1) & (slotCount - 1)) {
        const uint32_t k = chain.slots[s];
        if (k == 0) return NOT_FOUND;  // at most half the slots are taken: a free one comes
        if (chain.offsets[k - 1] == offset) return k - 1;
    }
}

bool onHeap(const TiffChain& chain)
{
    return chain.offsets != nullptr && chain.offsets != chain.inlineOffsets;
}

bool grow(TiffChain& chain)
{
    uint32_t* offsets;
    uint32_t* slots;
    uint32_t capacity;
    if (chain.capacity == 0) {
        capacity = CHAIN_INLINE_CAPACITY;
        offsets = chain.inlineOffsets;
        slots = chain.inlineSlots;
    } else {
        capacity = chain.capacity * 2;
        if (capacity > MAX_CAPACITY) return false;
        // One allocation: the offsets, then twice as many slots.
        offsets = newArray<uint32_t>(uint64_t{capacity} * 3);
        if (offsets == nullptr) return false;
        slots = offsets + capacity;
    }
    if (chain.count != 0) std::memcpy(offsets, chain.offsets, chain.count * sizeof(uint32_t));
    std::memset(slots, 0, uint64_t{capacity} * 2 * sizeof(uint32_t));
    for (uint32_t k = 0; k < chain.count; ++k) insertSlot(slots, capacity * 2, offsets, k);
    if (onHeap(chain)) delete[] chain.offsets;
    chain.offsets = offsets;
    chain.slots = slots;
    chain.capacity = capacity;
    return true;
}

}  // namespace

bool chainHasEarlier(const TiffChain& chain, uint32_t before, uint32_t offset)
{
    const uint32_t k = indexOf(chain, offset);
    return k != NOT_FOUND && k < before;
}

bool chainRecord(TiffChain& chain, uint32_t index, uint32_t offset)
{
    if (index < chain.count) return chain.offsets[index] == offset;
    if (index != chain.count) return false;
    if (chain.count == chain.capacity && !grow(chain)) return false;
    chain.offsets[chain.count] = offset;
    insertSlot(chain.slots, 2 * chain.capacity, chain.offsets, chain.count);
    ++chain.count;
    return true;
}

bool chainRecordNext(TiffChain& chain, uint32_t index, uint32_t next)
{
    if (index >= chain.count) return false;
    if (next != 0) return chainRecord(chain, index + 1, next);
    if (index + 1 != chain.count) return false;  // it was seen to name another directory
    chain.ended = true;
    return true;
}

void chainRelease(TiffChain& chain)
{
    if (onHeap(chain)) delete[] chain.offsets;
    chain = TiffChain{};
}
