// A PNG's rows compressed on a thread of their own give the bytes the writer gives on one thread,
// band after band as the producer fills them (under ThreadSanitizer in the tsan preset).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/render/png_writer.h"
#include "host/render/png_writer_thread.h"

namespace {

class Bytes : public ByteSink {
public:
    bool write(const uint8_t* data, size_t size) override
    {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    }
    bool close() override { return true; }
    std::string error() const override { return {}; }
    std::vector<uint8_t> bytes;
};

constexpr uint32_t WIDTH = 333, HEIGHT = 250, BAND = 16;

std::vector<uint8_t> rowsOfAPicture()
{
    std::vector<uint8_t> rows(size_t{WIDTH} * 3 * HEIGHT);
    uint32_t state = 1;
    for (uint8_t& b : rows) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    return rows;
}

TEST(ConcurrencyPngWriterThread, WritesWhatOneThreadWrites)
{
    const PictureFormat rgb{3, 8, false};
    const std::vector<uint8_t> rows = rowsOfAPicture();
    const size_t rowBytes = size_t{WIDTH} * 3;

    // The same bands on this thread: an IDAT chunk ends where a band's compression does.
    Bytes alone;
    PngWriter one(alone, WIDTH, HEIGHT, rgb, {});
    for (uint32_t first = 0; first < HEIGHT; first += BAND)
        ASSERT_TRUE(one.writeRows(rows.data() + rowBytes * first, std::min(BAND, HEIGHT - first)));
    ASSERT_TRUE(one.finish());

    Bytes threaded;
    PngWriter two(threaded, WIDTH, HEIGHT, rgb, {});
    {
        PngWriterThread writing(two, rowBytes * BAND);
        for (uint32_t first = 0; first < HEIGHT; first += BAND) {
            const uint32_t count = std::min(BAND, HEIGHT - first);
            std::memcpy(writing.band(), rows.data() + rowBytes * first, rowBytes * count);
            writing.write(count);
        }
        ASSERT_TRUE(writing.finish());
    }
    ASSERT_TRUE(two.finish());
    EXPECT_EQ(threaded.bytes, alone.bytes);
}

TEST(ConcurrencyPngWriterThread, AWriterThatFailsTakesNoMoreBands)
{
    // Three bands for a picture of two: the writer refuses the third.
    const PictureFormat grey{1, 8, false};
    Bytes sink;
    PngWriter writer(sink, 4, 2, grey, {});
    PngWriterThread writing(writer, 4);
    for (int band = 0; band < 3; ++band) {
        std::memset(writing.band(), band, 4);
        writing.write(1);
    }
    EXPECT_FALSE(writing.finish());
}

}  // namespace
