// Slot 0 of the analyzer and the reader, as a Microsoft-compiled host calls it: flags 0
// destroys the object and leaves its memory to the caller, bit 0 frees it too.
#include <gtest/gtest.h>

#include <new>

#include "counting_new.h"
#include "support/memory_stream.h"
#include "support/module_exports.h"
#include "support/tiff_builder.h"
#include "tiff/tags.h"

namespace {

std::vector<uint8_t> onePixelFile()
{
    TiffBuilder b;
    b.longs(tag::ImageWidth, {1}).longs(tag::ImageLength, {1}).shorts(tag::BitsPerSample, {8});
    return b.strips({std::vector<uint8_t>{0}}).build();
}

// Opens a reader over stream, destroys it through slot 0 with flags, and returns how many
// allocations that released. The reader's memory is released here when destroy left it.
int64_t releasedByDestroy(QvFileAnalyzer& analyzer, MemoryStream& stream, unsigned flags)
{
    QvImageReader* reader = analyzer.createReader(&stream);
    EXPECT_NE(reader, nullptr);
    if (reader == nullptr) return 0;
    EXPECT_EQ(reader->open(0), 1);
    stream.clearCalls();
    const int64_t before = counting_new::live();
    EXPECT_EQ(reader->destroy(flags), static_cast<void*>(reader));
    const int64_t released = before - counting_new::live();
    if ((flags & 1) == 0) ::operator delete(static_cast<void*>(reader));
    const bool closedOnly =
        stream.calls().size() == 1 && stream.calls()[0].kind == StreamCall::Close;
    EXPECT_TRUE(closedOnly) << stream.callLog();
    return released;
}

TEST(DeletingDestructor, BitZeroDecidesWhetherTheObjectIsFreed)
{
    QvFileAnalyzer* analyzer = newQvFileAnalyzer();
    ASSERT_NE(analyzer, nullptr);
    MemoryStream first(onePixelFile());
    MemoryStream second(onePixelFile());
    const int64_t onlyDestroyed = releasedByDestroy(*analyzer, first, 0);
    const int64_t freed = releasedByDestroy(*analyzer, second, 1);
    EXPECT_GT(onlyDestroyed, 0);  // closing the reader released its file
    EXPECT_EQ(freed, onlyDestroyed + 1);

    const int64_t before = counting_new::live();
    EXPECT_EQ(analyzer->destroy(0), static_cast<void*>(analyzer));
    EXPECT_EQ(counting_new::live(), before);
    ::operator delete(static_cast<void*>(analyzer));

    analyzer = newQvFileAnalyzer();
    ASSERT_NE(analyzer, nullptr);
    const int64_t made = counting_new::live();
    EXPECT_EQ(analyzer->destroy(1 | 0x100), static_cast<void*>(analyzer));
    EXPECT_EQ(counting_new::live(), made - 1);
}

}  // namespace
