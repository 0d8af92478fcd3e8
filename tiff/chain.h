// The offsets of the directories of a file's chain, in chain order, as far as they are known.
// They bound every walk: a next-directory offset that names an earlier directory ends the
// chain as an offset of 0 does, so a cyclic chain is finite.
#ifndef TIFF_CHAIN_H
#define TIFF_CHAIN_H

#include <cstdint>

struct TiffChain {
    uint32_t* offsets;  // offsets[k]: directory k
    uint32_t count;
    uint32_t capacity;
};

// True when one of directories 0 to `before` - 1 lies at offset.
[[nodiscard]] bool chainHasEarlier(const TiffChain& chain, uint32_t before, uint32_t offset);

// Records offset as directory `index`: appends it when index is the next unknown directory,
// and checks it against the known one otherwise. False when memory is exhausted or the
// offset differs from what was recorded (the file changed under the handle).
[[nodiscard]] bool chainRecord(TiffChain& chain, uint32_t index, uint32_t offset);

void chainRelease(TiffChain& chain);

#endif
