// A one-line progress display on stderr, for a person waiting at a terminal; scripts, whose
// stderr is no terminal, see nothing of it. Workers rendering at once all tell it what they do;
// it draws a bar with the share done, the images done of all (and the rows of big images being
// streamed) and the time left, a few times a second at most.
#ifndef HOST_RENDER_PROGRESS_H
#define HOST_RENDER_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// What the display shows, apart from the terminal.
struct ProgressState {
    uint64_t imagesDone = 0;
    uint64_t images = 0;  // 0: not counted (a single big image)
    // Big images being streamed: rows done and their length, by image number.
    std::map<int, std::pair<uint32_t, uint32_t>> rows;
};

// The line for a state after elapsed seconds: "[#####.....] 50% 10 of 20 images, 12 s left".
std::string progressLine(const ProgressState& state, double elapsedSeconds);

class Progress {
public:
    // A display on stderr when stderr is a terminal; null otherwise.
    static std::unique_ptr<Progress> onTerminal();

    explicit Progress(std::FILE* out);
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Images done of all (a file of many images); from any thread.
    void images(uint64_t done, uint64_t total);
    // Rows done of a big image being streamed; from any thread. Done when done == length.
    void rows(int image, uint32_t done, uint32_t length);
    // Runs write (which prints other output) with the line removed, then draws it again unless
    // it was drawn a moment ago.
    void above(const std::function<void()>& write);
    // Removes the line, so that other output starts on a clean line.
    void clear();

private:
    void draw();   // with mutex_ held; at most once an interval
    void erase();  // with mutex_ held

    std::mutex mutex_;
    std::FILE* out_;
    ProgressState state_;
    size_t width_ = 0;  // characters on the line now
    bool drawn_ = false;
    std::chrono::steady_clock::time_point started_, last_{};
};

#endif
