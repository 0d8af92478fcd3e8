// The horizontal predictor (Predictor 2; TIFF 6.0 section 14): each sample is stored as its
// difference from the same sample of the pixel to its left, modulo its width in bits. Undoing
// it adds the differences up along each row.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QV_PREDICTOR_SSSE3 1
#define QV_PREDICTOR_AVX2 1
#endif

#include "decode/block_size.h"
#include "decode/decoders.h"
#include "decode/predictor_paths.h"

namespace qvdecode {

namespace {

template <class T>
T loadSample(const uint8_t* p, bool swap)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    if (!swap) return v;
    if constexpr (sizeof(T) == 1) return v;
    else if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(v));
    else return __builtin_bswap32(v);
}

template <class T>
void storeSample(uint8_t* p, T v, bool swap)
{
    if (swap) {
        if constexpr (sizeof(T) == 2) v = static_cast<T>(__builtin_bswap16(v));
        else if constexpr (sizeof(T) == 4) v = __builtin_bswap32(v);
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

#if defined(QV_PREDICTOR_AVX2)
// Two rows at once with AVX2: the same 16 bytes of each row in the two halves of a register,
// so that the halves never wait on each other. Within each half the sums are taken in log
// steps as above (per byte, or per 16-bit sample), and each half's carry is its own row's last
// pixel spread over the pixels. Big-endian 16-bit samples are swapped in the register.
#define QV_AVX2 __attribute__((target("avx2")))

template <class T>
QV_AVX2 inline __m256i addSamples(__m256i a, __m256i b)
{
    if constexpr (sizeof(T) == 1) return _mm256_add_epi8(a, b);
    else return _mm256_add_epi16(a, b);
}

template <class T, int SHIFT>
QV_AVX2 inline __m256i addEarlierSamples2(__m256i v)
{
    if constexpr (SHIFT >= 16) {
        return v;
    } else {
        return addEarlierSamples2<T, SHIFT * 2>(addSamples<T>(v, _mm256_slli_si256(v, SHIFT)));
    }
}

QV_AVX2 inline __m256i loadPair(const uint8_t* a, const uint8_t* b)
{
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
}

QV_AVX2 inline void storePair(uint8_t* a, uint8_t* b, __m256i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b), _mm256_extracti128_si256(v, 1));
}

// The byte indices that repeat the last whole pixel of a half over the half, from byte 0.
template <size_t PIXEL, size_t SPAN>
QV_AVX2 inline __m256i lastPixelIndices()
{
    alignas(32) int8_t index[32];
    for (size_t i = 0; i < 32; ++i) index[i] = static_cast<int8_t>(SPAN - PIXEL + i % 16 % PIXEL);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(index));
}

QV_AVX2 inline __m256i swapBytes16(__m256i v)
{
    return _mm256_shuffle_epi8(v, _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15,
                                                   14, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12,
                                                   15, 14));
}

// 16-bit samples from the file's byte order into the host's, or back.
template <bool SWAP>
QV_AVX2 inline __m256i inOrder(__m256i v)
{
    return SWAP ? swapBytes16(v) : v;
}

// Rows a and b, `bytes` long each (whole pixels), of samples of type T (8 or 16 bits), SAMPLES
// to a pixel, 16-bit ones big-endian when SWAP.
template <class T, uint32_t SAMPLES, bool SWAP>
QV_AVX2 void sumRowPair(uint8_t* a, uint8_t* b, size_t bytes)
{
    constexpr size_t PIXEL = SAMPLES * sizeof(T);
    constexpr size_t SPAN = 16 / PIXEL * PIXEL;  // whole pixels in a half
    size_t i = 0;
    if (bytes >= SPAN + 16) {
        const __m256i indices = lastPixelIndices<PIXEL, SPAN>();
        __m256i carry = _mm256_setzero_si256();
        __m256i next = loadPair(a, b);
        for (; i + SPAN + 16 <= bytes; i += SPAN) {
            const __m256i v = inOrder<SWAP>(next);
            const __m256i sums = addEarlierSamples2<T, static_cast<int>(PIXEL)>(v);
            // Loaded before the store, which covers the next piece's first bytes when a half
            // holds less than 16 bytes of whole pixels.
            next = loadPair(a + i + SPAN, b + i + SPAN);
            const __m256i out = addSamples<T>(sums, carry);
            storePair(a + i, b + i, inOrder<SWAP>(out));
            carry = addSamples<T>(carry, _mm256_shuffle_epi8(sums, indices));
        }
        // The bytes after the last piece as they were stored.
        if constexpr (SPAN != 16) storePair(a + i, b + i, next);
    }
    if (i == 0) i = PIXEL;  // the first pixel stands
    for (; i < bytes; i += sizeof(T)) {
        storeSample<T>(
            a + i, static_cast<T>(loadSample<T>(a + i, SWAP) + loadSample<T>(a + i - PIXEL, SWAP)),
            SWAP);
        storeSample<T>(
            b + i, static_cast<T>(loadSample<T>(b + i, SWAP) + loadSample<T>(b + i - PIXEL, SWAP)),
            SWAP);
    }
}

// A single row as two: its halves summed side by side as two rows, then the first half's last
// pixel added to every pixel of the second (and an odd last pixel summed on its own).
template <class T, uint32_t SAMPLES, bool SWAP>
QV_AVX2 void sumRowHalves(uint8_t* row, size_t bytes)
{
    constexpr size_t PIXEL = SAMPLES * sizeof(T);
    constexpr size_t PERIOD = 48;  // a whole number of pixels of every size here, and of vectors
    const size_t half = bytes / PIXEL / 2 * PIXEL;
    uint8_t* const second = row + half;
    sumRowPair<T, SAMPLES, SWAP>(row, second, half);
    alignas(16) uint8_t carry[PERIOD];
    for (size_t k = 0; k < PERIOD; ++k) carry[k] = row[half - PIXEL + k % PIXEL];
    const __m256i c0 = inOrder<SWAP>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(carry)));
    const __m256i c1 = inOrder<SWAP>(
        _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(carry + 32))));
    size_t j = 0;
    for (; j + PERIOD <= half; j += PERIOD) {
        __m256i* const p = reinterpret_cast<__m256i*>(second + j);
        __m128i* const q = reinterpret_cast<__m128i*>(second + j + 32);
        const __m256i v0 = inOrder<SWAP>(_mm256_loadu_si256(p));
        const __m256i v1 = inOrder<SWAP>(_mm256_castsi128_si256(_mm_loadu_si128(q)));
        _mm256_storeu_si256(p, inOrder<SWAP>(addSamples<T>(v0, c0)));
        _mm_storeu_si128(q, _mm256_castsi256_si128(inOrder<SWAP>(addSamples<T>(v1, c1))));
    }
    for (; j < half; j += sizeof(T))
        storeSample<T>(second + j,
                       static_cast<T>(loadSample<T>(second + j, SWAP) +
                                      loadSample<T>(carry + j % PERIOD, SWAP)),
                       SWAP);
    for (size_t k = 2 * half; k < bytes; k += sizeof(T))
        storeSample<T>(
            row + k,
            static_cast<T>(loadSample<T>(row + k, SWAP) + loadSample<T>(row + k - PIXEL, SWAP)),
            SWAP);
}

bool haveAvx2()
{
    static const bool have = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return have;
}
#endif
#endif

void sumRow8Plain(uint8_t* row, size_t count, uint32_t samples)
{
    switch (samples) {
    case 1: return sumBytes<1>(row, count);
    case 2: return sumBytes<2>(row, count);
    case 3: return sumBytes<3>(row, count);
    case 4: return sumBytes<4>(row, count);
    default: return sumBytesAny(row, count, samples);
    }
}

void sumRow8Sse(uint8_t* row, size_t count, uint32_t samples)
{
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
    sumRow8Plain(row, count, samples);
#endif
}

// Two rows (b non-null), or one row as two halves; false when the path has nothing faster for
// them than one row at a time.
#if defined(QV_PREDICTOR_AVX2)
template <class T, uint32_t SAMPLES, bool SWAP>
void sumRowsAvx2(uint8_t* a, uint8_t* b, size_t bytes)
{
    if (b) sumRowPair<T, SAMPLES, SWAP>(a, b, bytes);
    else sumRowHalves<T, SAMPLES, SWAP>(a, bytes);
}
#endif

bool sumRowsWide(uint8_t* a, uint8_t* b, size_t count, uint32_t samples, uint32_t bits, bool swap)
{
#if defined(QV_PREDICTOR_AVX2)
    const size_t bytes = count * (bits / 8);
    // A row alone: halves long enough for the vectors to pay for the pass that joins them.
    if (!b && bytes < 256) return false;
    if (bits == 8) {
        switch (samples) {
        case 1: return sumRowsAvx2<uint8_t, 1, false>(a, b, bytes), true;
        case 2: return sumRowsAvx2<uint8_t, 2, false>(a, b, bytes), true;
        case 3: return sumRowsAvx2<uint8_t, 3, false>(a, b, bytes), true;
        case 4: return sumRowsAvx2<uint8_t, 4, false>(a, b, bytes), true;
        default: return false;
        }
    }
    if (bits == 16) {
        switch (samples * 2 + swap) {
        case 2: return sumRowsAvx2<uint16_t, 1, false>(a, b, bytes), true;
        case 3: return sumRowsAvx2<uint16_t, 1, true>(a, b, bytes), true;
        case 4: return sumRowsAvx2<uint16_t, 2, false>(a, b, bytes), true;
        case 5: return sumRowsAvx2<uint16_t, 2, true>(a, b, bytes), true;
        case 6: return sumRowsAvx2<uint16_t, 3, false>(a, b, bytes), true;
        case 7: return sumRowsAvx2<uint16_t, 3, true>(a, b, bytes), true;
        case 8: return sumRowsAvx2<uint16_t, 4, false>(a, b, bytes), true;
        case 9: return sumRowsAvx2<uint16_t, 4, true>(a, b, bytes), true;
        default: return false;
        }
    }
    return false;
#else
    (void)a, (void)b, (void)count, (void)samples, (void)bits, (void)swap;
    return false;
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

bool predictorPathAvailable(PredictorPath path)
{
    switch (path) {
    case PredictorPath::plain:
    case PredictorPath::best: return true;
    case PredictorPath::sse:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case PredictorPath::avx2:
#if defined(QV_PREDICTOR_AVX2)
        return haveAvx2();
#else
        return false;
#endif
    }
    return false;
}

DecodeResult undoHorizontalPredictorOn(PredictorPath path, const PredictorFormat& format,
                                       OutputRows out, uint32_t rows)
{
    const uint32_t bits = format.bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 32)
        return decodeUnsupported(
            "the horizontal predictor over samples other than 8, 16 or 32 bits");
    size_t bytes = 0;
    if (const char* refused = outputRefusal(out, bytes)) return decodeUnsupported(refused);
    if (rows > out.rows) rows = out.rows;
    const uint64_t count = uint64_t{format.width} * format.samplesPerPixel;  // samples in a row
    if (format.samplesPerPixel == 0 || count > out.rowBytes / (bits / 8))
        return decodeUnsupported("rows shorter than the pixels the predictor runs over");
    const size_t n = static_cast<size_t>(count);
    if (n == 0) return decodeComplete(rows);  // rows of no pixels: nothing to read
    if (path == PredictorPath::best || !predictorPathAvailable(path))
        path = predictorPathAvailable(PredictorPath::avx2)  ? PredictorPath::avx2
               : predictorPathAvailable(PredictorPath::sse) ? PredictorPath::sse
                                                            : PredictorPath::plain;
    // The file's byte order against the host's, which is little-endian.
    const bool swap = format.bigEndian;
    uint32_t r = 0;
    if (path == PredictorPath::avx2) {
        // Rows two at a time, and the last of an odd number as two halves.
        for (; r + 1 < rows; r += 2) {
            uint8_t* row = out.data + size_t{r} * out.rowBytes;
            if (!sumRowsWide(row, row + out.rowBytes, n, format.samplesPerPixel, bits, swap)) break;
        }
        if (r + 1 == rows && sumRowsWide(out.data + size_t{r} * out.rowBytes, nullptr, n,
                                         format.samplesPerPixel, bits, swap))
            ++r;
    }
    for (; r < rows; ++r) {
        uint8_t* row = out.data + size_t{r} * out.rowBytes;
        if (bits == 8) {
            if (path == PredictorPath::plain) sumRow8Plain(row, n, format.samplesPerPixel);
            else sumRow8Sse(row, n, format.samplesPerPixel);
        } else if (bits == 16) {
            sumRowWide<uint16_t>(row, n, format.samplesPerPixel, swap);
        } else {
            sumRowWide<uint32_t>(row, n, format.samplesPerPixel, swap);
        }
    }
    return decodeComplete(rows);
}

DecodeResult undoHorizontalPredictor(const PredictorFormat& format, OutputRows out, uint32_t rows)
{
    return undoHorizontalPredictorOn(PredictorPath::best, format, out, rows);
}

}  // namespace qvdecode
