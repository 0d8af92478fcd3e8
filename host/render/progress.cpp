#include "host/render/progress.h"

#include <algorithm>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#define QV_ISATTY(f) _isatty(_fileno(f))
#else
#include <sys/ioctl.h>
#include <unistd.h>
#define QV_ISATTY(f) isatty(fileno(f))
#endif

namespace {
constexpr size_t BAR = 24;     // characters of the bar at its widest
constexpr size_t MIN_BAR = 8;  // a narrower bar is left out
// The line is shown for a run of more images than this, or while a big image renders.
constexpr uint64_t MANY_IMAGES = 20;

std::string duration(double seconds)
{
    const long s = static_cast<long>(seconds + 0.5);
    if (s < 60) return std::to_string(s) + " s";
    const std::string sec = std::to_string(s % 60);
    return std::to_string(s / 60) + " min " + (sec.size() < 2 ? "0" : "") + sec + " s";
}

// The terminal's width in columns; 0 when it does not say.
size_t stderrColumns()
{
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    return static_cast<size_t>(std::max(0, info.srWindow.Right - info.srWindow.Left + 1));
#else
    winsize size{};
    return ioctl(fileno(stderr), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
#endif
}
}  // namespace

std::string progressLine(const ProgressState& state, double elapsedSeconds, size_t columns)
{
    uint64_t done = state.workDone;
    std::string rowsText;
    for (const auto& [image, rows] : state.rendering) {
        done += rows.done;
        if (rows.named && rowsText.empty())
            rowsText = "image " + std::to_string(image) + ": row " + std::to_string(rows.done) +
                       " of " + std::to_string(rows.length);
    }
    // The share of the work, below 100 % until all is done; of the images when there is no plan.
    const uint64_t all = state.work != 0 ? state.work : state.images;
    const uint64_t part = std::min(all, state.work != 0 ? done : state.imagesDone);
    const auto ofAll = [&](uint64_t scale) { return all == 0 ? 0 : part * scale / all; };
    const std::string percent = std::to_string(ofAll(100)) + "%";
    const std::string imagesText = state.images > 1 ? std::to_string(state.imagesDone) + " of " +
                                                          std::to_string(state.images) + " images"
                                                    : "";
    // Time left at the rate of the work so far, once a share is done that tells something.
    std::string left;
    if (part < all && ofAll(1000) >= 10)
        left =
            duration(elapsedSeconds * static_cast<double>(all - part) / static_cast<double>(part)) +
            " left";

    const size_t room = (columns != 0 ? columns : DEFAULT_COLUMNS) - 1;
    const auto tail = [&](bool images, bool rows) {
        std::string text = percent, details;
        if (images && !imagesText.empty()) details = imagesText;
        if (rows && !rowsText.empty()) details += (details.empty() ? "" : ", ") + rowsText;
        if (!details.empty()) text += " " + details;
        if (!left.empty()) text += ", " + left;
        return text;
    };
    // The details go before the bar narrows below MIN_BAR: the rows first, then the images.
    for (const auto& [images, rows] : {std::pair{true, true}, {true, false}, {false, false}}) {
        const std::string text = tail(images, rows);
        if (room < text.size() + 3 + MIN_BAR) continue;
        const size_t bar = std::min(BAR, room - text.size() - 3);
        const size_t filled = static_cast<size_t>(ofAll(bar));
        return "[" + std::string(filled, '#') + std::string(bar - filled, '.') + "] " + text;
    }
    const std::string text = tail(false, false);
    return text.size() <= room ? text : percent.substr(0, room);
}

std::unique_ptr<Progress> Progress::onTerminal()
{
    if (!QV_ISATTY(stderr)) return nullptr;
    return std::make_unique<Progress>(stderr, stderrColumns);
}

Progress::Progress(std::FILE* out, std::function<size_t()> columns,
                   std::chrono::milliseconds interval)
    : out_(out), columns_(std::move(columns)), interval_(interval),
      started_(std::chrono::steady_clock::now())
{
}

void Progress::plan(const std::vector<std::optional<uint64_t>>& rowsOfImages)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = ProgressState();
    planned_.clear();
    for (const std::optional<uint64_t>& rows : rowsOfImages) {
        planned_.push_back(rows ? *rows + 1 : 0);
        state_.work += planned_.back();
        state_.images += rows.has_value();
    }
    started_ = std::chrono::steady_clock::now();
}

uint64_t Progress::planned(int image) const
{
    return image >= 0 && static_cast<size_t>(image) < planned_.size() ? planned_[image] : 0;
}

void Progress::rows(int image, uint64_t done, uint64_t length, bool named)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ProgressState::Rows& rows = state_.rendering[image];
    // Never more than the plan gave the image's rows, and never back: an image rendered a
    // second time (a palette picture made again in RGB) starts its rows again.
    const uint64_t plannedRows = planned(image) != 0 ? planned(image) - 1 : 0;
    rows.done = std::max(rows.done, std::min(done, plannedRows));
    rows.length = length;
    rows.named = named;
    draw();
}

void Progress::imageDone(int image)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.rendering.erase(image);
    ++state_.imagesDone;
    state_.workDone += planned(image);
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
    bool big = false;
    for (const auto& entry : state_.rendering) big = big || entry.second.named;
    if (state_.images <= MANY_IMAGES && !big) return;  // nothing worth a line
    // All done: the line is about to go, and never reads 100 %.
    if (state_.work != 0 && state_.workDone >= state_.work) return;
    const auto at = std::chrono::steady_clock::now();
    if (drawn_ && at - last_ < interval_) return;
    drawn_ = true;
    last_ = at;
    const size_t columns = columns_ ? columns_() : 0;
    const std::string text =
        progressLine(state_, std::chrono::duration<double>(at - started_).count(), columns);
    // Spaces rather than an erase sequence, which not every console understands; never beyond
    // the width.
    const size_t room = (columns != 0 ? columns : DEFAULT_COLUMNS) - 1;
    const size_t blank = std::min(width_, room);
    const std::string padding(blank > text.size() ? blank - text.size() : 0, ' ');
    std::fprintf(out_, "\r%s%s", text.c_str(), padding.c_str());
    std::fflush(out_);
    width_ = text.size();
}

void Progress::erase()
{
    if (width_ == 0) return;
    const size_t columns = columns_ ? columns_() : 0;
    const size_t room = (columns != 0 ? columns : DEFAULT_COLUMNS) - 1;
    std::fprintf(out_, "\r%s\r", std::string(std::min(width_, room), ' ').c_str());
    std::fflush(out_);
    width_ = 0;
}
