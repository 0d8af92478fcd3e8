// Fuzz target: the module as a host drives it, over an in-memory stream holding the input.
// Everything goes through the two exports and the three interfaces (support/host_drive.h):
// identify, open, getInfo keys (all of 0 to 0x4000 for one input in 16), page steps both ways, the
// reduced image in and out, every row and block into buffers sized as a host sizes them, close and
// reopen. A second, shorter session hands the same bytes over a writable stream, which the module
// opens differently.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/session/buffer_stream.h"
#include "support/host_drive.h"
#include "support/module_exports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu) return 0;
    {
        BufferStream stream(data, size);
        drive::Options options;
        options.reopen = drive::Reopen::Light;
        // Keys 0x200 to 0x4000 hold no tag of the reader's table and cost most of a session:
        // one input in 16 sweeps them all (keys 0 to 0x1FF and the host keys always).
        options.fullSweep = size % 16 == 0;
        (void)drive::runSession(linkedModule(), stream, size, options);
    }
    {
        // Modes 1 to 3: writable. An empty stream gets a fresh header; mode 2 also opens an
        // existing little-endian file without reading a directory.
        BufferStream stream(std::vector<uint8_t>(data, data + size),
                            1 + static_cast<uint32_t>(size % 3));
        drive::Options options;
        options.fullSweep = false;
        options.maxImages = 4;
        options.reopen = drive::Reopen::None;
        options.writable = true;
        (void)drive::runSession(linkedModule(), stream, size, options);
    }
    return 0;
}
