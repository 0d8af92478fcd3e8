#include "host/render/progress.h"

#include <algorithm>

#if defined(_WIN32)
#include <io.h>
#define QV_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define QV_ISATTY(f) isatty(fileno(f))
#endif

namespace {
constexpr std::chrono::milliseconds INTERVAL{250};
constexpr int BAR = 24;  // characters of the bar

std::string duration(double seconds)
{
    const long s = static_cast<long>(seconds + 0.5);
    if (s < 60) return std::to_string(s) + " s";
    const std::string sec = std::to_string(s % 60);
    return std::to_string(s / 60) + " min " + (sec.size() < 2 ? "0" : "") + sec + " s";
}
}  // namespace

std::string progressLine(const ProgressState& state, double elapsedSeconds)
{
    // Each image counts one; a big image being streamed counts the share of its rows.
    double done = static_cast<double>(state.imagesDone);
    std::string rowsText;
    for (const auto& [image, rows] : state.rows) {
        if (rows.second == 0) continue;
        done += static_cast<double>(rows.first) / rows.second;
        if (rowsText.empty())
            rowsText = "image " + std::to_string(image) + ": row " + std::to_string(rows.first) +
                       " of " + std::to_string(rows.second);
    }
    const double all = state.images != 0 ? static_cast<double>(state.images) : 1.0;
    const double share = std::min(1.0, done / all);
    const int filled = static_cast<int>(share * BAR);
    std::string line = "[" + std::string(filled, '#') + std::string(BAR - filled, '.') + "] " +
                       std::to_string(static_cast<int>(share * 100)) + "%";
    if (state.images != 0)
        line += " " + std::to_string(state.imagesDone) + " of " + std::to_string(state.images) +
                " images";
    if (!rowsText.empty()) line += (state.images != 0 ? ", " : " ") + rowsText;
    // Time left once a share is done that tells something.
    if (share > 0.01 && share < 1.0)
        line += ", " + duration(elapsedSeconds * (1 - share) / share) + " left";
    return line;
}

std::unique_ptr<Progress> Progress::onTerminal()
{
    if (!QV_ISATTY(stderr)) return nullptr;
    return std::make_unique<Progress>(stderr);
}

Progress::Progress(std::FILE* out) : out_(out), started_(std::chrono::steady_clock::now()) {}

void Progress::images(uint64_t done, uint64_t total)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.imagesDone = done;
    state_.images = total;
    draw();
}

void Progress::rows(int image, uint32_t done, uint32_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (done >= length) state_.rows.erase(image);
    else state_.rows[image] = {done, length};
    draw();
}

void Progress::above(const std::function<void()>& write)
{
    std::lock_guard<std::mutex> lock(mutex_);
    erase();
    write();
    draw();
}

void Progress::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    erase();
}

void Progress::draw()
{
    if (state_.images == 0 && state_.rows.empty()) return;  // nothing to tell yet
    const auto at = std::chrono::steady_clock::now();
    if (drawn_ && at - last_ < INTERVAL) return;
    drawn_ = true;
    last_ = at;
    const std::string text =
        progressLine(state_, std::chrono::duration<double>(at - started_).count());
    // Spaces rather than an erase sequence, which not every console understands.
    const std::string padding(width_ > text.size() ? width_ - text.size() : 0, ' ');
    std::fprintf(out_, "\r%s%s", text.c_str(), padding.c_str());
    std::fflush(out_);
    width_ = text.size();
}

void Progress::erase()
{
    if (width_ == 0) return;
    std::fprintf(out_, "\r%s\r", std::string(width_, ' ').c_str());
    std::fflush(out_);
    width_ = 0;
}
