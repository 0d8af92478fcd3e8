// The offsets of the directories of a file's chain, in chain order, as far as they are known.
// They bound every walk: a next-directory offset that names an earlier directory ends the
// chain as an offset of 0 does, so a cyclic chain is finite. They also let a walk start from
// the furthest directory known on its way instead of from the first, so that stepping
// through n directories costs n hops, not n^2 / 2.
//
// What is known is a prefix of the chain: directories 0 to count - 1 at offsets[0..count-1],
// where every directory k below count - 1 has been seen to name directory k + 1 as its next
// one. Whether directory count - 1 names one too is known only when the chain has been seen
// to end there (`ended`). An open-addressing index over the offsets answers "which directory
// lies here" in constant time; the offsets of a chain differ (an offset seen before ends it).
#ifndef TIFF_CHAIN_H
#define TIFF_CHAIN_H

#include <cstdint>

constexpr uint32_t CHAIN_INLINE_CAPACITY = 16;

struct TiffChain {
    uint32_t* offsets;  // offsets[k]: directory k
    uint32_t count;
    uint32_t capacity;
    uint32_t* slots;  // 2 x capacity slots: k + 1 for the directory hashed there, 0 free
    bool ended;       // directory count - 1 is known to be the last of the chain
    // The first directories' offsets and slots, so that a file of a few pages needs no
    // allocation for its chain; longer chains move to one allocation for both.
    uint32_t inlineOffsets[CHAIN_INLINE_CAPACITY];
    uint32_t inlineSlots[2 * CHAIN_INLINE_CAPACITY];
};

// True when one of directories 0 to `before` - 1 lies at offset.
[[nodiscard]] bool chainHasEarlier(const TiffChain& chain, uint32_t before, uint32_t offset);

// Records offset as directory `index`: appends it when index is the next unknown directory,
// and checks it against the known one otherwise. False when memory is exhausted or the
// offset differs from what was recorded (the file changed under the handle).
[[nodiscard]] bool chainRecord(TiffChain& chain, uint32_t index, uint32_t offset);

// Records what the known directory `index` names as its next one, after the chain bound:
// next 0 means the chain ends there. Only a next offset read in full may be recorded (an
// unreadable one makes a walk fail, so it is not the end of the chain for a walk). False
// when it cannot be recorded; the chain then stays as it was and a walk finds it again.
bool chainRecordNext(TiffChain& chain, uint32_t index, uint32_t next);

// The number of directories, counted from the first, whose next offsets are known: a walk
// from the first directory can skip that many hops.
inline uint32_t chainKnownHops(const TiffChain& chain)
{
    if (chain.count == 0) return 0;
    return chain.ended ? chain.count : chain.count - 1;
}

void chainRelease(TiffChain& chain);

#endif
