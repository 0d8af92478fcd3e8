// Holds a reader's stream for one operation and releases it on every path.
#ifndef SHELL_STREAM_HOLD_H
#define SHELL_STREAM_HOLD_H

#include "qv_interfaces.h"

class StreamHold {
public:
    explicit StreamHold(QvImageReader& reader) : reader_(reader), held_(reader.hold() != 0) {}
    ~StreamHold()
    {
        if (held_) reader_.release();
    }
    StreamHold(const StreamHold&) = delete;
    StreamHold& operator=(const StreamHold&) = delete;

    explicit operator bool() const { return held_; }

private:
    QvImageReader& reader_;
    bool held_;
};

#endif
