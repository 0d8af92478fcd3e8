// The fax decoder's bit reader: the stored bytes as one stream of bits, first bit of each byte
// first (FillOrder 1) or last (FillOrder 2), through a 64-bit buffer refilled a word at a time.
// Past the end of the input it reads 0 bits, which no run or mode code is made of, so the
// decoder meets an invalid code there and asks position() whether the data simply ended.
#ifndef QV_DECODE_FAX_BIT_READER_H
#define QV_DECODE_FAX_BIT_READER_H

#include <cstdint>
#include <cstring>

#include "decode/bit_reversal.h"
#include "decode/decode_result.h"

namespace qvdecode::fax {

class BitReader {
public:
    BitReader(InputBytes in, bool reverseBits)
        : data_(in.data), size_(in.data != nullptr ? in.size : 0), reverse_(reverseBits)
    {
        refill();
    }

    // The stream's length and the bits consumed so far (more than the length once the
    // decoder has read into the zeros past the end).
    uint64_t totalBits() const { return uint64_t{size_} * 8; }
    uint64_t position() const { return uint64_t{next_} * 8 - bits_; }
    bool atEnd() const { return position() >= totalBits(); }
    bool pastEnd() const { return position() > totalBits(); }

    // At least 32 bits ready for peek: every code, and a mode code with a run, fits.
    void ensure()
    {
        if (bits_ < 32) refill();
    }
    // The next n bits (1 to 32), first bit highest; ensure() first.
    uint32_t peek(unsigned n) const { return uint32_t(buf_ >> (64 - n)); }
    void consume(unsigned n)
    {
        buf_ <<= n;
        bits_ -= n;
    }
    // The 0 bits before the next 1 bit, counting at most limit (up to 32); ensure() first.
    unsigned leadingZeros(unsigned limit) const
    {
        const uint64_t top = buf_ >> 32;
        if (top == 0) return limit;
        const unsigned n = unsigned(__builtin_clzll(top)) - 32;
        return n < limit ? n : limit;
    }

    void alignToByte() { moveTo((position() + 7) & ~uint64_t{7}); }
    // Goes to a bit position consumed earlier (or later: the bits between are skipped).
    void moveTo(uint64_t bit)
    {
        next_ = size_t(bit / 8);
        buf_ = 0;
        bits_ = 0;
        refill();
        consume(unsigned(bit % 8));
    }

private:
    // Fills the buffer to 56 or more bits. Whole words while 8 bytes remain: the bytes of a word
    // beyond the ones counted stay in the buffer below its valid bits, where the next refill
    // writes the same bytes over them again, so they do no harm.
    void refill()
    {
        if (next_ <= size_ && size_ - next_ >= 8) {
            uint64_t word;
            std::memcpy(&word, data_ + next_, 8);
            word = __builtin_bswap64(word);  // the host is little-endian
            if (reverse_) word = reverseEachByte(word);
            buf_ |= word >> bits_;
            next_ += (63 - bits_) >> 3;
            bits_ |= 56;
            return;
        }
        while (bits_ <= 56) {
            uint64_t byte = 0;
            if (next_ < size_) byte = reverse_ ? BIT_REVERSED[data_[next_]] : data_[next_];
            buf_ |= byte << (56 - bits_);
            bits_ += 8;
            ++next_;
        }
    }

    const uint8_t* data_;
    size_t size_;
    bool reverse_;
    size_t next_ = 0;    // the next byte to load; counts on past the end, where zeros are loaded
    uint64_t buf_ = 0;   // the next bits, first one highest
    unsigned bits_ = 0;  // valid bits in buf_
};

}  // namespace qvdecode::fax

#endif
