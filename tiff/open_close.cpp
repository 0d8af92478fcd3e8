/*
 * Turns a host stream into a TIFF handle and takes such a handle apart again. The outcome of an
 * eight-byte read picks the path: a full header is decoded and checked, while a short read lets a
 * writable mode start a new file. Either path may fail halfway, and the half-built handle then
 * goes through the same teardown as a finished one.
 */
#include "open_close.h"

#include <cstring>
#include <new>

#include "byte_order.h"
#include "directory.h"
#include "directory_reader.h"
#include "record_storage.h"
#include "stream_io.h"

namespace {

enum StreamMode : uint32_t { READ_ONLY = 0, READ_WRITE = 1, CREATE = 2, CREATE_EMPTY = 3 };

// A writable stream without a header gets one, but only an empty stream: bytes already there
// are not ours to overwrite.
bool writeFreshHeader(TiffFile* tif)
{
    if (tif->stream->size() != 0 || !seekTo(tif, 0)) return false;
    // "II", then 42 with its low byte first, then a first directory offset of 0, meaning no
    // directory yet.
    static constexpr uint8_t fresh[8] = {0x49, 0x49, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x00};
    if (tif->stream->write(fresh, sizeof fresh) != sizeof fresh) return false;
    tif->header = TiffHeader{MAGIC_LITTLE_ENDIAN, TIFF_VERSION, 0};
    initByteOrder(tif, MAGIC_LITTLE_ENDIAN);
    defaultDirectory(tif);
    tif->dirOffset = 0;
    return true;
}

bool openExisting(TiffFile* tif, uint32_t mode, const uint8_t (&bytes)[8])
{
    uint16_t magic;
    std::memcpy(&magic, bytes, 2);
    if (magic != MAGIC_LITTLE_ENDIAN && magic != MAGIC_BIG_ENDIAN) return false;
    // Must precede the fromFileOrder calls; the magic itself needs no swap, its two bytes being
    // equal.
    initByteOrder(tif, magic);
    TiffHeader& h = tif->header;
    h.magic = magic;
    std::memcpy(&h.version, bytes + 2, 2);
    std::memcpy(&h.firstDirOffset, bytes + 4, 4);
    h.version = fromFileOrder(tif, h.version);
    h.firstDirOffset = fromFileOrder(tif, h.firstDirOffset);
    if (h.version != TIFF_VERSION) return false;

    switch (mode) {
    case READ_ONLY: tif->nextDirOffset = h.firstDirOffset; return readDirectory(tif) == 1;
    case CREATE:
        // Appending to a big-endian file is not supported.
        if (swapsBytes(tif)) return false;
        defaultDirectory(tif);
        return true;
    default: return false;  // modes 1 and 3 open only a stream without a header
    }
}

}  // namespace

TiffFile* openTiff(QvStream* stream)
{
    const uint32_t mode = stream->mode();
    if (mode > CREATE_EMPTY) return nullptr;

    // The parentheses zero the storage members, so closeTiff finds null block lists even after an
    // early failure.
    TiffFile* tif = new (std::nothrow) TiffFile();
    if (tif == nullptr) return nullptr;
    tif->stream = stream;
    tif->curDir = -1;
    resetRowCursor(tif);

    uint8_t bytes[8];
    // A stream of 1 to 7 bytes also fails this read, but writeFreshHeader then refuses it for its
    // nonzero size.
    const bool opened = readExact(tif, bytes, sizeof bytes)
                            ? openExisting(tif, mode, bytes)
                            : mode != READ_ONLY && writeFreshHeader(tif);
    if (opened) return tif;
    closeTiff(tif);
    return nullptr;
}

void closeTiff(TiffFile* tif)
{
    if (tif == nullptr) return;
    freeDirectory(tif);
    storageRelease(tif->spareStorage);
    chainRelease(tif->chain);
    delete tif;
}
