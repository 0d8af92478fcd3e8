// A one-line progress display on stderr, for a person waiting at a terminal; scripts, whose
// stderr is no terminal, see nothing of it. The work is the rows of every image of the run,
// counted before the first image starts; workers rendering at once all tell it the rows they
// have done. It draws a bar with the share of that work done, the images done of all (and the
// rows of a big image being streamed) and the time left at the rate of the work so far, cut to
// the terminal's width, a few times a second at most.
#ifndef HOST_RENDER_PROGRESS_H
#define HOST_RENDER_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What the display shows, apart from the terminal.
struct ProgressState {
    uint64_t images = 0;  // images of the run
    uint64_t imagesDone = 0;
    // The run's work: each image's rows and one more for finishing it (its PNG, its line), so
    // that the share reaches 100 % only when every image is done.
    uint64_t work = 0;
    uint64_t workDone = 0;  // the work of the images done, whether they rendered or not
    // Images being rendered, by image number: rows done, their length, whether the line names
    // them (a big image).
    struct Rows {
        uint64_t done = 0;
        uint64_t length = 0;
        bool named = false;
    };
    std::map<int, Rows> rendering;
};

// Columns the line keeps to when the terminal does not tell its width.
constexpr size_t DEFAULT_COLUMNS = 80;

// The line for a state after elapsed seconds, at most columns - 1 characters (a line that
// fills the last column would wrap on some terminals): "[#####.....] 50% 10 of 20 images,
// 12 s left", the bar narrower and the details left out where the width asks it.
std::string progressLine(const ProgressState& state, double elapsedSeconds, size_t columns);

class Progress {
public:
    // A display on stderr when stderr is a terminal; null otherwise.
    static std::unique_ptr<Progress> onTerminal();

    // columns tells the terminal's width now (0 when it does not say); asked at every draw. The
    // line is drawn at most once an interval.
    Progress(std::FILE* out, std::function<size_t()> columns,
             std::chrono::milliseconds interval = std::chrono::milliseconds(250));
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The run's work before its first image starts: the rows of each image of the file by image
    // number, none for one the run leaves out. The time left counts from here.
    void plan(const std::vector<std::optional<uint64_t>>& rowsOfImages);
    // Rows done of an image being rendered; from any thread. named: the line may name it.
    void rows(int image, uint64_t done, uint64_t length, bool named);
    // An image done, rendered or not: all its rows count as done; from any thread.
    void imageDone(int image);
    // Runs write (which prints other output) with the line removed, then draws it again unless
    // it was drawn a moment ago.
    void above(const std::function<void()>& write);
    // Removes the line, so that other output starts on a clean line.
    void clear();

private:
    uint64_t planned(int image) const;
    void draw();   // with mutex_ held; at most once an interval
    void erase();  // with mutex_ held

    std::mutex mutex_;
    std::FILE* out_;
    std::function<size_t()> columns_;
    std::chrono::milliseconds interval_;
    std::vector<uint64_t> planned_;
    ProgressState state_;
    size_t width_ = 0;  // characters on the line now
    bool drawn_ = false;
    std::chrono::steady_clock::time_point started_, last_{};
};

#endif
