/*
 * Keeps one status line current by going back to its start with a carriage return and writing over
 * it; show and clear share width_, the length of the last text, to know how much to blank out.
 */
#include "progress.h"

#if defined(_WIN32)
#include <io.h>
#define QV_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define QV_ISATTY(f) isatty(fileno(f))
#endif

namespace {
constexpr std::chrono::milliseconds INTERVAL{100};
}

std::unique_ptr<Progress> Progress::onTerminal()
{
    if (!QV_ISATTY(stderr)) return nullptr;
    return std::make_unique<Progress>(stderr);
}

void Progress::show(const std::string& text)
{
    const auto now = std::chrono::steady_clock::now();
    // Text that comes too soon is dropped, not kept for later.
    if (started_ && now - last_ < INTERVAL) return;
    started_ = true;
    last_ = now;
    // Spaces rather than an erase sequence, which not every console understands.
    const std::string padding(width_ > text.size() ? width_ - text.size() : 0, ' ');
    std::fprintf(out_, "\r%s%s", text.c_str(), padding.c_str());
    std::fflush(out_);
    width_ = text.size();
}

void Progress::clear()
{
    if (width_ == 0) return;
    std::fprintf(out_, "\r%s\r", std::string(width_, ' ').c_str());
    std::fflush(out_);
    width_ = 0;
}
