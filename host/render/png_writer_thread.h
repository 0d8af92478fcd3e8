// A PNG writer's rows compressed on a thread of their own, so that a big image's next band
// decodes while the last one is compressed: two band buffers, filled in turn.
#ifndef HOST_RENDER_PNG_WRITER_THREAD_H
#define HOST_RENDER_PNG_WRITER_THREAD_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "host/render/png_writer.h"

class PngWriterThread {
public:
    // Writes into writer, which must outlive this, bands of up to bandBytes bytes.
    PngWriterThread(PngWriter& writer, size_t bandBytes);
    ~PngWriterThread();  // waits for the bands handed over
    PngWriterThread(const PngWriterThread&) = delete;
    PngWriterThread& operator=(const PngWriterThread&) = delete;

    // The buffer to fill next, once the thread is done with it.
    uint8_t* band();
    // Hands the buffer band() gave, holding rows rows, to the thread.
    void write(uint32_t rows);
    // Waits for every band handed over; whether the writer took them all.
    bool finish();

private:
    void run();

    PngWriter& writer_;
    std::vector<uint8_t> buffers_[2];
    uint32_t rows_[2] = {0, 0};
    bool full_[2] = {false, false};
    int fill_ = 0;  // the buffer band() gives
    bool stop_ = false;
    bool ok_ = true;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

#endif
