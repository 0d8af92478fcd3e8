/* qvdecode's C interface: the decoders of the blocks qvtiff hands out (readRawBlock), for a host
 * in any language or compiler that can call C, through qvdecode.dll (Windows, 32- and 64-bit)
 * or qvdecode.so (Linux).
 *
 * - C99 and C++; needs <stdint.h> and <stddef.h> only. On 32-bit Windows every function is
 *   __cdecl (the caller pops its arguments), exported undecorated; elsewhere the platform's C
 *   convention.
 * - Pointers and size_t are 4 bytes in the 32-bit DLL and 8 in the 64-bit one (and the .so),
 *   so QvdBlockFormat and QvdResult differ in size and layout between the two: build a host
 *   with this header for the width of the DLL it loads.
 * - Every struct starts with its size in bytes, which the caller sets (sizeof) before a call.
 *   Later versions may append fields; they read an older, smaller struct as it was (version 2
 *   takes version 1's QvdResult). A size smaller than the oldest version's struct gives
 *   QVD_UNSUPPORTED with a reason.
 * - A call keeps no state after it returns, allocates nothing in proportion to its input or
 *   output (scratch is fixed in size or in proportion to the width), throws nothing and prints
 *   nothing; any number of threads may call at once, each with its own buffers.
 */
#ifndef QV_DECODE_H
#define QV_DECODE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define QVD_CALL __cdecl
#else
#define QVD_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface: 2 appended QvdResult's checksumMismatch. */
#define QVD_INTERFACE_VERSION 2u

/* A result's status: how far the decoder got. */
#define QVD_COMPLETE ((uint32_t)0)  /* every row of the output written */
#define QVD_TRUNCATED ((uint32_t)1) /* the data ended early: rowsComplete rows written */
#define QVD_CORRUPT ((uint32_t)2)   /* bad data in row rowsComplete; the rows before it written */
/* A variant this library does not decode, or sizes it cannot write to; reason says which. Met
 * inside the block (a fax extension code), the rowsComplete rows before it are decoded; 0 when
 * the format itself is refused. */
#define QVD_UNSUPPORTED ((uint32_t)3)

/* What the module says of a block, as getInfo answers it (0 or 1 for the yes-or-no fields):
 * - compressionText: getInfo(259, Compression), the text; NULL when the query fails;
 * - compressed: 1 when getInfo(0x4206) answered 1;
 * - width: getInfo(256) for strips, getInfo(322) (TileWidth) for tiles;
 * - samplesPerPixel: getInfo(277), or 1 with separate planes (getInfo(284) = 2);
 * - bitsPerSample: getInfo(258);
 * - predictor: getInfo(317), 1 when not answered;
 * - group3Options, group4Options: getInfo(292), getInfo(293), 0 when not answered;
 * - bigEndian: 1 when the file starts with "MM";
 * - fillOrder: getInfo(266), 1 when not answered (" LSB-TO-MSB" in the text says 2 as well).
 */
typedef struct QvdBlockFormat {
    uint32_t size; /* sizeof(QvdBlockFormat) */
    const char* compressionText;
    uint32_t compressed, width, samplesPerPixel, bitsPerSample, predictor, group3Options,
        group4Options, bigEndian, fillOrder;
} QvdBlockFormat;

/* What a call did. reason: a static text for QVD_CORRUPT and QVD_UNSUPPORTED, else NULL.
 * badRows: fax rows (T.4) that were corrupt and replaced by the row above. checksumMismatch
 * (version 2): 1 when a Deflate block's rows all came out but the Adler-32 checksum after them
 * does not match, so that some may be wrong; 0 otherwise, also when the stream ends without one.
 * A version 1 struct, which ends at reason, is still taken: that field is then not written. */
typedef struct QvdResult {
    uint32_t size; /* sizeof(QvdResult) */
    uint32_t status;
    uint32_t rowsComplete;
    uint32_t badRows;
    const char* reason;
    uint32_t checksumMismatch;
} QvdResult;

/* The interface's version, QVD_INTERFACE_VERSION for this header. */
uint32_t QVD_CALL qvdVersion(void);

/* Decodes one stored block, inSize bytes at in, into rows of rowBytes bytes at out: size out
 * for the block's full rows (RowsPerStrip or TileLength, also for the last strip). Nothing is
 * written past rows x rowBytes. Rows after result->rowsComplete may hold partial data. Fills
 * *result (whose size the caller set) and returns its status; with a NULL or too small result
 * or format, returns QVD_UNSUPPORTED (writing the reason where result allows). So does a NULL
 * out with rows ("no output buffer"), and rows x rowBytes beyond what a size_t holds ("the
 * output's rows do not fit in memory"): nothing is written then. */
uint32_t QVD_CALL qvdDecodeBlock(const QvdBlockFormat* format, const uint8_t* in, size_t inSize,
                                 uint8_t* out, size_t rowBytes, uint32_t rows, QvdResult* result);

/* The functions' types, for GetProcAddress and dlsym. */
typedef uint32_t(QVD_CALL* QvdVersionFunction)(void);
typedef uint32_t(QVD_CALL* QvdDecodeBlockFunction)(const QvdBlockFormat* format, const uint8_t* in,
                                                   size_t inSize, uint8_t* out, size_t rowBytes,
                                                   uint32_t rows, QvdResult* result);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
