// The horizontal predictor (Predictor 2; TIFF 6.0 section 14): each sample is stored as its
// difference from the same sample of the pixel to its left, modulo its width in bits. Undoing
// it adds the differences up along each row.
#include <cstring>

#include "decode/block_size.h"
#include "decode/decoders.h"

namespace qvdecode {

namespace {

template <class T>
T loadSample(const uint8_t* p, bool swap)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    if (!swap) return v;
    if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(v));
    else return __builtin_bswap32(v);
}

template <class T>
void storeSample(uint8_t* p, T v, bool swap)
{
    if (swap) {
        if constexpr (sizeof(T) == 2) v = static_cast<T>(__builtin_bswap16(v));
        else v = __builtin_bswap32(v);
    }
    std::memcpy(p, &v, sizeof v);
}

// 8-bit samples with the pixel's samples known at compile time: the running sums stay in
// registers.
template <uint32_t SAMPLES>
void sumBytes(uint8_t* row, size_t count)
{
    uint8_t sum[SAMPLES];
    for (uint32_t s = 0; s < SAMPLES; ++s) sum[s] = row[s];
    for (size_t i = SAMPLES; i < count; i += SAMPLES)
        for (uint32_t s = 0; s < SAMPLES; ++s) row[i + s] = sum[s] = static_cast<uint8_t>(sum[s] + row[i + s]);
}

void sumBytesAny(uint8_t* row, size_t count, uint32_t samples)
{
    for (size_t i = samples; i < count; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - samples]);
}

void sumRow8(uint8_t* row, size_t count, uint32_t samples)
{
    if (count == 0) return;  // a row of no pixels (count is a whole number of pixels)
    switch (samples) {
    case 1: sumBytes<1>(row, count); break;
    case 2: sumBytes<2>(row, count); break;
    case 3: sumBytes<3>(row, count); break;
    case 4: sumBytes<4>(row, count); break;
    default: sumBytesAny(row, count, samples); break;
    }
}

// 16- and 32-bit samples in the file's byte order: swapped into the host's order to be added
// and back again.
template <class T>
void sumRowWide(uint8_t* row, size_t count, uint32_t samples, bool swap)
{
    for (size_t i = samples; i < count; ++i) {
        uint8_t* p = row + i * sizeof(T);
        const T left = loadSample<T>(p - samples * sizeof(T), swap);
        storeSample<T>(p, static_cast<T>(loadSample<T>(p, swap) + left), swap);
    }
}

}  // namespace

DecodeResult undoHorizontalPredictor(const PredictorFormat& format, OutputRows out, uint32_t rows)
{
    const uint32_t bits = format.bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 32)
        return decodeUnsupported("the horizontal predictor over samples other than 8, 16 or 32 bits");
    size_t bytes = 0;
    if (!outputBytes(out, bytes)) return decodeUnsupported(OUTPUT_TOO_LARGE);
    if (rows > out.rows) rows = out.rows;
    const uint64_t count = uint64_t{format.width} * format.samplesPerPixel;  // samples in a row
    if (format.samplesPerPixel == 0 || count > out.rowBytes / (bits / 8))
        return decodeUnsupported("rows shorter than the pixels the predictor runs over");
    // The file's byte order against the host's, which is little-endian.
    const bool swap = format.bigEndian;
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* row = out.data + size_t{r} * out.rowBytes;
        const size_t n = static_cast<size_t>(count);
        if (bits == 8) sumRow8(row, n, format.samplesPerPixel);
        else if (bits == 16) sumRowWide<uint16_t>(row, n, format.samplesPerPixel, swap);
        else sumRowWide<uint32_t>(row, n, format.samplesPerPixel, swap);
    }
    return decodeComplete(rows);
}

}  // namespace qvdecode
