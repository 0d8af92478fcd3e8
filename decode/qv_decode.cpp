// The C face of the decoders (qv_decode.h): the caller's structs checked and turned into the
// C++ library's, decodeBlock called, its result handed back. Nothing is decoded here.
#include "decode/qv_decode.h"

#include <cstddef>

#include "decode/decoders.h"

#if defined(_WIN32)
#define QVD_EXPORT  // the .def file names the exports
#else
#define QVD_EXPORT __attribute__((visibility("default")))
#endif

namespace {

using namespace qvdecode;

static_assert(QVD_COMPLETE == static_cast<uint32_t>(DecodeStatus::complete) &&
                  QVD_TRUNCATED == static_cast<uint32_t>(DecodeStatus::truncated) &&
                  QVD_CORRUPT == static_cast<uint32_t>(DecodeStatus::corrupt) &&
                  QVD_UNSUPPORTED == static_cast<uint32_t>(DecodeStatus::unsupported),
              "the C statuses are the C++ ones");

// The smallest QvdResult taken: version 1's, which ended at reason.
constexpr size_t OLDEST_RESULT_SIZE = offsetof(QvdResult, checksumMismatch);

// Whether a struct the caller says is `size` bytes holds the field that ends at `end`.
constexpr bool holds(uint32_t size, size_t end) { return size >= end; }

// Writes r into the fields of *result that its size holds; returns r's status.
uint32_t handBack(const DecodeResult& r, QvdResult* result)
{
    const uint32_t status = static_cast<uint32_t>(r.status);
    if (result == nullptr) return status;
    const uint32_t size = result->size;
    if (holds(size, offsetof(QvdResult, status) + sizeof result->status)) result->status = status;
    if (holds(size, offsetof(QvdResult, rowsComplete) + sizeof result->rowsComplete))
        result->rowsComplete = r.rowsComplete;
    if (holds(size, offsetof(QvdResult, badRows) + sizeof result->badRows))
        result->badRows = r.badRows;
    if (holds(size, offsetof(QvdResult, reason) + sizeof result->reason)) result->reason = r.reason;
    if (holds(size, offsetof(QvdResult, checksumMismatch) + sizeof result->checksumMismatch))
        result->checksumMismatch = r.checksumMismatch ? 1 : 0;
    return status;
}

BlockFormat blockFormatOf(const QvdBlockFormat& f)
{
    BlockFormat b;
    b.compressionText = f.compressionText;
    b.compressed = f.compressed != 0;
    b.width = f.width;
    b.samplesPerPixel = f.samplesPerPixel;
    b.bitsPerSample = f.bitsPerSample;
    b.predictor = f.predictor;
    b.group3Options = f.group3Options;
    b.group4Options = f.group4Options;
    b.bigEndian = f.bigEndian != 0;
    b.fillOrder = f.fillOrder;
    return b;
}

}  // namespace

extern "C" {

QVD_EXPORT uint32_t QVD_CALL qvdVersion(void) { return QVD_INTERFACE_VERSION; }

QVD_EXPORT uint32_t QVD_CALL qvdDecodeBlock(const QvdBlockFormat* format, const uint8_t* in,
                                            size_t inSize, uint8_t* out, size_t rowBytes,
                                            uint32_t rows, QvdResult* result)
{
    if (result == nullptr || result->size < OLDEST_RESULT_SIZE)
        return handBack(decodeUnsupported("the QvdResult's size is smaller than any version's"),
                        result);
    if (format == nullptr || format->size < sizeof(QvdBlockFormat))
        return handBack(
            decodeUnsupported("no QvdBlockFormat, or its size is smaller than this version's"),
            result);
    if (in == nullptr && inSize != 0)
        return handBack(decodeUnsupported("no input bytes for a nonzero input size"), result);
    return handBack(decodeBlock(blockFormatOf(*format), {in, inSize}, {out, rowBytes, rows}),
                    result);
}

}  // extern "C"
