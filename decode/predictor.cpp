// The horizontal predictor (Predictor 2; TIFF 6.0 section 14): each sample is stored as its
// difference from the same sample of the pixel to its left, modulo its width in bits. Undoing
// it adds the differences up along each row.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#define QV_PREDICTOR_SSSE3 1
#endif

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
        for (uint32_t s = 0; s < SAMPLES; ++s)
            row[i + s] = sum[s] = static_cast<uint8_t>(sum[s] + row[i + s]);
}

void sumBytesAny(uint8_t* row, size_t count, uint32_t samples)
{
    for (size_t i = samples; i < count; ++i)
        row[i] = static_cast<uint8_t>(row[i] + row[i - samples]);
}

#if defined(__SSE2__)
// A row's running sums 16 bytes at a time. Within each piece of whole pixels (16 bytes, or
// 15 for 3 samples) each sample gets the samples before it added in log steps; then the sums
// of the pieces before, spread over every pixel, are added.
template <int SHIFT>
__m128i addEarlierSamples(__m128i v)
{
    if constexpr (SHIFT >= 16) {
        return v;
    } else {
        return addEarlierSamples<SHIFT * 2>(_mm_add_epi8(v, _mm_slli_si128(v, SHIFT)));
    }
}

// The last pixel of a piece, repeated over all 16 bytes.
template <uint32_t SAMPLES>
__m128i lastPixelEverywhere(__m128i v)
{
    if constexpr (SAMPLES == 1) {
        const __m128i high = _mm_unpackhi_epi8(v, v);         // bytes 8..15, each twice
        const __m128i top = _mm_shufflehi_epi16(high, 0xFF);  // byte 15 in words 4..7
        return _mm_unpackhi_epi64(top, top);
    } else if constexpr (SAMPLES == 2) {
        const __m128i top = _mm_shufflehi_epi16(v, 0xFF);
        return _mm_unpackhi_epi64(top, top);
    } else if constexpr (SAMPLES == 4) {
        return _mm_shuffle_epi32(v, 0xFF);
    } else {  // 3 samples: the piece is 15 bytes, its last pixel bytes 12..14
        __m128i p = _mm_and_si128(_mm_srli_si128(v, 12), _mm_set_epi32(0, 0, 0, 0x00FFFFFF));
        p = _mm_or_si128(p, _mm_slli_si128(p, 3));
        p = _mm_or_si128(p, _mm_slli_si128(p, 6));
        return _mm_or_si128(p, _mm_slli_si128(p, 12));
    }
}

template <uint32_t SAMPLES, class Spread>
inline __attribute__((always_inline)) void sumPieces(uint8_t* row, size_t count, Spread spread)
{
    if (count < 16) return sumBytes<SAMPLES>(row, count);
    constexpr size_t SPAN = 16 / SAMPLES * SAMPLES;
    // carry: the sums so far, spread over a piece's pixels. Spreading is a byte permutation
    // and the sums are per byte, so the piece's own total is spread and added to it: the
    // pieces then wait on each other for one addition only.
    __m128i carry = _mm_setzero_si128();
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    size_t i = 0;
    for (; i + SPAN + 16 <= count; i += SPAN) {
        const __m128i sums = addEarlierSamples<static_cast<int>(SAMPLES)>(next);
        // The next piece is loaded before this one is stored: with 3 samples the store also
        // covers the next piece's first byte.
        next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + SPAN));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(sums, carry));
        carry = _mm_add_epi8(carry, spread(sums));
    }
    // The last whole piece; a 16th byte it does not own keeps its stored value.
    const uint8_t after = row[i + 15];
    const __m128i sums = addEarlierSamples<static_cast<int>(SAMPLES)>(next);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(sums, carry));
    row[i + 15] = SPAN == 16 ? row[i + 15] : after;
    for (i += SPAN; i < count; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - SAMPLES]);
}

template <uint32_t SAMPLES>
void sumBytesWide(uint8_t* row, size_t count)
{
    sumPieces<SAMPLES>(row, count, lastPixelEverywhere<SAMPLES>);
}

#if defined(QV_PREDICTOR_SSSE3)
// With SSSE3 (nearly every x86-64 processor), 3-sample pixels are spread by one shuffle.
struct SpreadBySsse3 {
    __attribute__((target("ssse3"))) __m128i operator()(__m128i v) const
    {
        return _mm_shuffle_epi8(
            v, _mm_setr_epi8(12, 13, 14, 12, 13, 14, 12, 13, 14, 12, 13, 14, 12, 13, 14, 12));
    }
};
__attribute__((target("ssse3"))) void sumBytes3Ssse3(uint8_t* row, size_t count)
{
    sumPieces<3>(row, count, SpreadBySsse3{});
}
bool haveSsse3()
{
    static const bool have = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return have;
}
#endif
#endif

void sumRow8(uint8_t* row, size_t count, uint32_t samples)
{
    if (count == 0) return;  // a row of no pixels (count is a whole number of pixels)
#if defined(__SSE2__)
    switch (samples) {
    case 1: return sumBytesWide<1>(row, count);
    case 2: return sumBytesWide<2>(row, count);
    case 3:
#if defined(QV_PREDICTOR_SSSE3)
        if (haveSsse3()) return sumBytes3Ssse3(row, count);
#endif
        return sumBytesWide<3>(row, count);
    case 4: return sumBytesWide<4>(row, count);
    default: return sumBytesAny(row, count, samples);
    }
#else
    switch (samples) {
    case 1: return sumBytes<1>(row, count);
    case 2: return sumBytes<2>(row, count);
    case 3: return sumBytes<3>(row, count);
    case 4: return sumBytes<4>(row, count);
    default: return sumBytesAny(row, count, samples);
    }
#endif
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
        return decodeUnsupported(
            "the horizontal predictor over samples other than 8, 16 or 32 bits");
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
