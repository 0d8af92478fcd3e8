// Fuzz target: the TIFF core on its own, over an in-memory stream holding the input. Opens the
// file, makes every directory of the chain current (forwards, backwards, and by readDirectory
// along the chain), reads every tag of the table through getField and getFieldDefaulted with the
// outs each kind takes, every row of every sample plane and every strip or tile, and checks the
// promises a caller relies on: arrays of nStrips entries, the cached row size, a failed
// setDirectory that leaves the directory record as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/session/buffer_stream.h"
#include "tiff/tiff.h"

namespace {

constexpr int32_t MAX_DIRECTORIES = 64;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_core: %s\n", what);
    std::abort();
}

// Reads every element, so that the sanitizer sees an array shorter than promised.
template <class T>
uint64_t touch(const T* values, uint64_t count)
{
    uint64_t sum = 0;
    for (uint64_t i = 0; i < count; ++i) sum += values[i];
    return sum;
}

volatile uint64_t sink;

void probeTag(TiffFile* tif, uint32_t tag, bool defaulted)
{
    auto get = [&](auto... outs) {
        return defaulted ? getFieldDefaulted(tif, tag, outs...) : getField(tif, tag, outs...);
    };
    const TiffDirectory& d = tif->dir;
    switch (fieldKind(tag)) {
    case FieldKind::Unknown:
        if (get() != 0) fail("a tag outside the table is present");
        break;
    case FieldKind::Integer: {
        uint32_t v = 0;
        if (get(&v)) sink = v;
        break;
    }
    case FieldKind::Real: {
        float v = 0;
        if (get(&v)) sink = static_cast<uint64_t>(v != v);
        break;
    }
    case FieldKind::Text: {
        char* text = nullptr;
        if (get(&text) && text != nullptr) sink = std::strlen(text);
        break;
    }
    case FieldKind::Array: {
        uint32_t* values = nullptr;
        if (get(&values) && values != nullptr) sink = touch(values, d.nStrips);
        break;
    }
    case FieldKind::Pair: {
        uint32_t first = 0, second = 0;
        if (get(&first, &second)) sink = first + second;
        break;
    }
    case FieldKind::ColorMap: {
        uint16_t* channels[3] = {nullptr, nullptr, nullptr};
        if (get(&channels[0], &channels[1], &channels[2]))
            for (const uint16_t* channel : channels)
                if (channel != nullptr) sink = touch(channel, d.colormapLength);
        break;
    }
    case FieldKind::Flag: sink = static_cast<uint64_t>(get()); break;
    }
}

void examine(TiffFile* tif, uint64_t limit)
{
    const TiffDirectory& d = tif->dir;
    if (tif->scanlineSizeCache != scanlineSize(tif)) fail("the cached row size is stale");
    if (d.nStrips != 0 && (d.stripOffset == nullptr || d.stripByteCount == nullptr))
        fail("strips without both arrays");
    if (d.stripOffset != nullptr) sink = touch(d.stripOffset, d.nStrips);
    if (d.stripByteCount != nullptr) sink = touch(d.stripByteCount, d.nStrips);
    sink = numberOfTiles(tif);

    for (const TagInfo* row = tagInfoTable; row->tag != 0; ++row) {
        probeTag(tif, row->tag, false);
        probeTag(tif, row->tag, true);
    }
    for (uint32_t tag : {0u, 1u, 253u, 300u, 339u, 0x4000u, 32999u, 0x10100u, 0xFFFFFFFFu}) {
        probeTag(tif, tag, false);
        probeTag(tif, tag, true);
    }

    // Rows of every sample plane, into a buffer of exactly one row.
    const uint32_t rowSize = tif->scanlineSizeCache;
    if (rowSize <= limit) {
        auto* row = static_cast<uint8_t*>(std::malloc(rowSize));
        const uint32_t planes = d.planarConfig == 2 ? d.samplesPerPixel : 1;
        const uint64_t rows = uint64_t{rowSize} * d.imageLength <= limit && d.imageLength <= limit
                                  ? d.imageLength
                                  : 3;
        for (uint32_t sample = 0; sample <= planes; ++sample) {  // one plane too many
            for (uint64_t r = 0; r < rows; ++r) {
                const int got = readScanline(tif, row, static_cast<uint32_t>(r), sample);
                if (got != 1 && got != -1) fail("readScanline gave neither 1 nor -1");
            }
            if (readScanline(tif, row, d.imageLength, sample) != -1) fail("a row past the last");
            (void)readScanline(tif, row, 0, sample);  // behind the cursor
        }
        std::free(row);
    }

    // Every strip or tile, as it is stored; the other kind of read must fail.
    const bool tiled = isTiled(tif) != 0;
    for (uint64_t n = 0; n <= d.nStrips && d.stripByteCount != nullptr; ++n) {
        const auto i = static_cast<uint32_t>(n);
        const uint32_t bytes = i < d.nStrips ? d.stripByteCount[i] : 0;
        if (bytes > limit) continue;
        auto* block = static_cast<uint8_t*>(std::malloc(bytes));
        const int64_t got = tiled ? readRawTile(tif, i, block) : readRawStrip(tif, i, block);
        if (got != -1 && (i == d.nStrips || got != bytes)) fail("a raw read gave a wrong count");
        if ((tiled ? readRawStrip(tif, i, block) : readRawTile(tif, i, block)) != -1)
            fail("a strip read of a tiled image, or a tile read of a stripped one");
        std::free(block);
    }
}

// A setDirectory that fails keeps the current directory's record, flags and row size.
bool moveTo(TiffFile* tif, int32_t n)
{
    const TiffDirectory before = tif->dir;
    const uint16_t flags = tif->flags;
    const uint32_t rowSize = tif->scanlineSizeCache;
    if (setDirectory(tif, n)) {
        if (currentDirectory(tif) != (n < 0 ? 0 : n))
            fail("setDirectory made another directory current");
        return true;
    }
    if (std::memcmp(&before, &tif->dir, sizeof before) != 0 || flags != tif->flags ||
        rowSize != tif->scanlineSizeCache)
        fail("a failed setDirectory changed the directory");
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu) return 0;
    const uint64_t limit = 4 * uint64_t{size} + 4096;
    BufferStream stream(data, size);
    TiffFile* tif = openTiff(&stream);
    if (tif == nullptr) return 0;
    if (currentDirectory(tif) != 0) fail("opened without the first directory current");

    int32_t count = 1;
    examine(tif, limit);
    while (count < MAX_DIRECTORIES && moveTo(tif, count)) {
        examine(tif, limit);
        ++count;
    }
    for (int32_t n = count - 1; n >= 0 && n >= count - 4; --n) (void)moveTo(tif, n);
    (void)moveTo(tif, -1);
    (void)moveTo(tif, INT32_MAX);
    if (moveTo(tif, 0)) {
        // Along the chain by readDirectory alone.
        for (int32_t n = 1; n < MAX_DIRECTORIES && readDirectory(tif); ++n)
            if (currentDirectory(tif) != n) fail("readDirectory numbered a directory wrongly");
        examine(tif, limit);
    }
    closeTiff(tif);

    // The same bytes over a writable stream.
    BufferStream writable(std::vector<uint8_t>(data, data + size),
                          1 + static_cast<uint32_t>(size % 3));
    if (TiffFile* w = openTiff(&writable)) {
        examine(w, limit);
        (void)moveTo(w, 1);
        closeTiff(w);
    }
    return 0;
}
