#include "lzw_encoder.h"

#include <memory>

namespace {

constexpr uint32_t CLEAR = 256;
constexpr uint32_t END_OF_INFORMATION = 257;
constexpr uint32_t FIRST_FREE = 258;
// The table is cleared when it holds this many codes: the next would need 13 bits.
constexpr uint32_t CLEAR_AT = 4094;

class BitWriter {
public:
    BitWriter(std::vector<uint8_t>& out, bool lowBitFirst) : out_(out), lowBitFirst_(lowBitFirst) {}
    void put(uint32_t code, uint32_t width)
    {
        if (lowBitFirst_) {
            bits_ |= uint64_t{code} << count_;
            count_ += width;
            while (count_ >= 8) {
                out_.push_back(static_cast<uint8_t>(bits_));
                bits_ >>= 8;
                count_ -= 8;
            }
        } else {
            bits_ = (bits_ << width) | code;
            count_ += width;
            while (count_ >= 8) {
                out_.push_back(static_cast<uint8_t>(bits_ >> (count_ - 8)));
                count_ -= 8;
            }
        }
    }
    void flush()
    {
        if (count_ != 0) put(0, 8 - count_);
    }

private:
    std::vector<uint8_t>& out_;
    bool lowBitFirst_;
    uint64_t bits_ = 0;
    uint32_t count_ = 0;
};

}  // namespace

std::vector<uint8_t> encodeLzw(const uint8_t* data, size_t size, LzwStyle style)
{
    const bool old = style == LzwStyle::oldLowBitFirst;
    // The reader adds each entry one code later than the writer: with the early change, the
    // writer's codes widen once the table holds 512 codes, without it once it holds 513.
    const uint32_t early = old ? 0 : 1;
    std::vector<uint8_t> out;
    BitWriter bits(out, old);
    // child[code * 256 + byte]: the code of the string code + byte, 0 when not in the table.
    std::unique_ptr<uint16_t[]> child(new uint16_t[4096 * 256]());
    std::unique_ptr<uint32_t[]> slotOf(new uint32_t[4096]);  // where each code sits in child
    uint32_t next = FIRST_FREE;
    uint32_t width = 9;
    auto widthFor = [&](uint32_t free) {
        uint32_t w = 9;
        while (w < 12 && free + early > (1u << w)) ++w;
        return w;
    };
    auto clear = [&]() {
        bits.put(CLEAR, width);
        for (uint32_t c = FIRST_FREE; c < next; ++c) child[slotOf[c]] = 0;
        next = FIRST_FREE;
        width = 9;
    };
    clear();
    if (size == 0) {
        bits.put(END_OF_INFORMATION, width);
        bits.flush();
        return out;
    }
    uint32_t omega = data[0];
    for (size_t i = 1; i < size; ++i) {
        const uint8_t k = data[i];
        const uint16_t found = child[omega * 256 + k];
        if (found != 0) {
            omega = found;
            continue;
        }
        bits.put(omega, width);
        slotOf[next] = omega * 256 + k;
        child[omega * 256 + k] = static_cast<uint16_t>(next++);
        width = widthFor(next);
        if (next == CLEAR_AT) clear();
        omega = k;
    }
    bits.put(omega, width);
    // The reader adds an entry on this last code, and reads EndOfInformation at its width.
    width = widthFor(next + 1);
    bits.put(END_OF_INFORMATION, width);
    bits.flush();
    return out;
}
