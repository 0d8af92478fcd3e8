// Opening a host stream as a TIFF file, and closing the handle.
#ifndef TIFF_OPEN_CLOSE_H
#define TIFF_OPEN_CLOSE_H

#include "tiff_file.h"

// A handle over an opened stream, or null. Read-only streams (mode 0) get the first directory
// current. A writable stream (modes 1 to 3) that is empty gets a fresh little-endian header
// and an empty directory; mode 2 also opens an existing little-endian file without reading a
// directory. The stream is never closed, whatever the outcome.
[[nodiscard]] TiffFile* openTiff(QvStream* stream);

// Releases the handle and its directory. Writes nothing, and leaves the stream open.
void closeTiff(TiffFile* tif);

#endif
