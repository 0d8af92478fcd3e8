// Reading directories (TIFF 6.0 section 2, "Image File Directory") and moving along the chain.
#ifndef TIFF_DIRECTORY_READER_H
#define TIFF_DIRECTORY_READER_H

#include <cstdint>

#include "tiff_file.h"

// Reads the directory at nextDirOffset and makes it current: 1. With nextDirOffset 0 there is
// none: 0, with dirOffset set to 0 and nothing else changed. Any other failure returns 0 and
// leaves the handle exactly as before the call (the previous directory's record and arrays,
// dirOffset, nextDirOffset, curDir, IS_TILED, scanlineSizeCache) except for the row cursor,
// which is reset on every call since the stream has moved.
[[nodiscard]] int readDirectory(TiffFile* tif);

// Makes directory n of the chain current (n <= 0: the first): 1. When the chain has only
// m <= n directories: 0, with curDir m - 1, dirOffset and nextDirOffset 0, and the record of
// the directory that was current kept. When directory n exists but cannot be read, or the
// walk to it fails: 0, and the handle is exactly as before the call but for the row cursor.
// A next-directory offset naming an earlier directory ends the chain as 0 does. The walk
// passes no directory twice over a handle's life: it starts from the furthest directory of
// the chain whose place is already known (tif->chain), so stepping through n directories one
// by one costs n hops; the results are those of a walk from the first directory.
[[nodiscard]] int setDirectory(TiffFile* tif, int32_t n);

// The number of the current directory, 0 for the first; -1 before any.
inline int32_t currentDirectory(const TiffFile* tif) { return tif->curDir; }

#endif
