// The handle of one TIFF file read over one host stream.
#ifndef TIFF_TIFF_FILE_H
#define TIFF_TIFF_FILE_H

#include <cstdint>

#include "chain.h"
#include "directory.h"
#include "record_storage.h"

class QvStream;

// The first 8 bytes of every TIFF file (TIFF 6.0 section 2), held in host byte order.
struct TiffHeader {
    uint16_t magic;  // 0x4949 "II" or 0x4D4D "MM"
    uint16_t version;
    uint32_t firstDirOffset;
};

constexpr uint16_t MAGIC_LITTLE_ENDIAN = 0x4949;
constexpr uint16_t MAGIC_BIG_ENDIAN = 0x4D4D;
constexpr uint16_t TIFF_VERSION = 42;

// Handle flags.
constexpr uint16_t SWAB = 0x10;      // the file's byte order differs from the host's
constexpr uint16_t IS_TILED = 0x80;  // the current directory is tiled

constexpr uint32_t NONE32 = 0xFFFFFFFF;  // "none" for row cursor fields and unset extents

struct TiffFile {
    QvStream* stream;  // not owned
    int8_t hostFillOrder;
    uint16_t flags;
    uint32_t dirOffset;      // 0 while the current directory was not read from the file
    uint32_t nextDirOffset;  // 0: no next directory
    TiffDirectory dir;
    // The storage of dir's texts and arrays, and the one the previous directory's record used:
    // a directory is read into the spare one, which becomes dir's when the read succeeds.
    RecordStorage dirStorage;
    RecordStorage spareStorage;
    TiffHeader header;
    int32_t typeShift[6];
    uint32_t typeMask[6];
    uint32_t row;       // row cursor: the row at whose first byte the stream stands
    int32_t curDir;     // -1 before any directory
    uint32_t curStrip;  // strip of the row cursor
    uint32_t scanlineSizeCache;
    // The cursor's sequential run: rows from `row` up to rowLimit (the end of its strip, or the
    // first row that would reach 4 GiB) of sample rowSample follow without a seek or a check.
    uint32_t rowLimit;  // 0 while the cursor is reset
    uint32_t rowSample;
    bool rowsReversed;  // the run's rows are bilevel, stored least significant bit first
    TiffChain chain;    // directory offsets discovered so far, in chain order
};

inline int isTiled(const TiffFile* tif) { return (tif->flags & IS_TILED) ? 1 : 0; }

// Forgets where the stream stands: the next row read seeks.
inline void resetRowCursor(TiffFile* tif)
{
    tif->row = NONE32;
    tif->curStrip = NONE32;
    tif->rowLimit = 0;
}

#endif
