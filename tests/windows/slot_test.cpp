// The getInfo slot on each Windows target: one pointer wide, 4 bytes in the 32-bit DLL and 8 in
// the 64-bit one. Integers and floats come back in its first four bytes, pointers fill it, and
// nothing is written beyond it.
#include "module_fixture.h"

#if defined(_WIN64)
static_assert(sizeof(void*) == 8, "the x64 target is 64-bit");
static_assert(sizeof(QvInfoSlot) == 8, "a pointer-wide slot on x64");
#else
static_assert(sizeof(void*) == 4, "the x86 target is 32-bit");
static_assert(sizeof(QvInfoSlot) == 4, "one 32-bit slot on x86");
#endif

namespace {

// A slot filled with the fixture's pattern, right between two more that must stay untouched.
struct GuardedSlot {
    Slot before;
    Slot slot;
    Slot after;
    bool guardsIntact() const { return before.untouched() && after.untouched(); }
};
static_assert(sizeof(GuardedSlot) == 3 * sizeof(QvInfoSlot), "the guards touch the slot");

class WindowsSlot : public ModuleTest {};

TEST_F(WindowsSlot, IntegersAndFloatsInTheFirstFourBytesPointersFillIt)
{
    TiffBuilder b;
    addImage(b, 20, 3);
    b.rationals(tag::XResolution, {{300, 2}}).text(tag::Make, "Maker");
    ReaderOver r = openReader(b.build());

    GuardedSlot width;
    ASSERT_EQ(r.info(tag::ImageWidth, width.slot), 1);
    EXPECT_EQ(width.slot.integer(), 20u);
    EXPECT_TRUE(width.slot.untouchedFrom(4));
    EXPECT_TRUE(width.guardsIntact());

    GuardedSlot resolution;
    ASSERT_EQ(r.info(tag::XResolution, resolution.slot), 1);
    EXPECT_EQ(resolution.slot.real(), 150.0f);
    EXPECT_TRUE(resolution.slot.untouchedFrom(4));
    EXPECT_TRUE(resolution.guardsIntact());

    GuardedSlot make;
    ASSERT_EQ(r.info(tag::Make, make.slot), 1);
    EXPECT_STREQ(static_cast<const char*>(make.slot.pointer()), "Maker");
    EXPECT_TRUE(make.guardsIntact());

    GuardedSlot counts;
    ASSERT_EQ(r.info(tag::StripByteCounts, counts.slot), 1);
    EXPECT_EQ(static_cast<const uint32_t*>(counts.slot.pointer())[0], 60u);
    EXPECT_TRUE(counts.guardsIntact());

    GuardedSlot compression;
    ASSERT_EQ(r.info(tag::Compression, compression.slot), 1);
    EXPECT_STREQ(static_cast<const char*>(compression.slot.pointer()), "UNCOMPRESSED");
    EXPECT_TRUE(compression.guardsIntact());
}

}  // namespace
