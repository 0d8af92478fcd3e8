// Where a written file's bytes go: a file on disk, or memory. A sink keeps its bytes only once
// it is closed: one destroyed before that (an image given up or interrupted) leaves nothing.
#ifndef HOST_SUPPORT_BYTE_SINK_H
#define HOST_SUPPORT_BYTE_SINK_H

#include <cstddef>
#include <cstdint>
#include <string>

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False once the bytes cannot be written.
    virtual bool write(const uint8_t* data, size_t size) = 0;
    // Ends the bytes and keeps them; false when they could not all be kept. Called once, after
    // the last write.
    virtual bool close() = 0;
    // After a failed write or close: what failed and why, as "cannot write PATH: REASON".
    virtual std::string error() const = 0;
};

#endif
