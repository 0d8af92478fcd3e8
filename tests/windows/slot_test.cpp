// On the 32-bit target the getInfo slot is the host's one 32-bit slot: integers, floats and
// pointers all come back through the same four bytes, and nothing is written beyond them.
#include "module_fixture.h"

static_assert(sizeof(void*) == 4, "the Windows target is 32-bit");
static_assert(sizeof(QvInfoSlot) == 4, "one 32-bit slot");

namespace {

// Four slot bytes with a guard word on each side.
struct GuardedSlot {
    uint32_t before = 0xDEADBEEF;
    uint32_t slot = 0;
    uint32_t after = 0xDEADBEEF;
    bool guardsIntact() const { return before == 0xDEADBEEF && after == 0xDEADBEEF; }
};

class ThirtyTwoBitSlot : public ModuleTest {};

TEST_F(ThirtyTwoBitSlot, CarriesIntegersFloatsAndPointers)
{
    TiffBuilder b;
    addImage(b, 20, 3);
    b.rationals(tag::XResolution, {{300, 2}}).text(tag::Make, "Maker");
    ReaderOver r = openReader(b.build());

    GuardedSlot width;
    ASSERT_EQ(r->getInfo(tag::ImageWidth, &width.slot), 1);
    EXPECT_EQ(width.slot, 20u);
    EXPECT_TRUE(width.guardsIntact());

    GuardedSlot resolution;
    ASSERT_EQ(r->getInfo(tag::XResolution, &resolution.slot), 1);
    float value;
    std::memcpy(&value, &resolution.slot, sizeof value);
    EXPECT_EQ(value, 150.0f);
    EXPECT_TRUE(resolution.guardsIntact());

    GuardedSlot make;
    ASSERT_EQ(r->getInfo(tag::Make, &make.slot), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(make.slot)), "Maker");
    EXPECT_TRUE(make.guardsIntact());

    GuardedSlot counts;
    ASSERT_EQ(r->getInfo(tag::StripByteCounts, &counts.slot), 1);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(counts.slot))[0], 60u);
    EXPECT_TRUE(counts.guardsIntact());

    GuardedSlot compression;
    ASSERT_EQ(r->getInfo(tag::Compression, &compression.slot), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(compression.slot)),
                 "UNCOMPRESSED");
    EXPECT_TRUE(compression.guardsIntact());
}

}  // namespace
