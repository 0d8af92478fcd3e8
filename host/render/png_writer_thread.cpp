#include "host/render/png_writer_thread.h"

PngWriterThread::PngWriterThread(PngWriter& writer, size_t bandBytes)
    : writer_(writer), buffers_{std::vector<uint8_t>(bandBytes), std::vector<uint8_t>(bandBytes)},
      thread_([this] { run(); })
{
}

PngWriterThread::~PngWriterThread() { finish(); }

uint8_t* PngWriterThread::band()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !full_[fill_]; });
    return buffers_[fill_].data();
}

void PngWriterThread::write(uint32_t rows)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        rows_[fill_] = rows;
        full_[fill_] = true;
        fill_ = 1 - fill_;
    }
    changed_.notify_all();
}

bool PngWriterThread::finish()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return ok_;
}

void PngWriterThread::run()
{
    // Bands are taken in the order they were filled: the one after the last taken.
    int take = 0;
    for (;;) {
        uint32_t rows = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return full_[take] || stop_; });
            if (!full_[take]) return;  // stopped with nothing left
            rows = rows_[take];
        }
        // The buffer is this thread's until it is marked empty; a failed writer takes no more.
        const bool written = ok_ && writer_.writeRows(buffers_[take].data(), rows);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ok_ = written;
            full_[take] = false;
        }
        changed_.notify_all();
        take = 1 - take;
    }
}
