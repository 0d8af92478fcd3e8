// A one-line progress display on stderr, for a person waiting at a terminal; scripts, whose
// stderr is no terminal, see nothing of it.
#ifndef HOST_PROGRESS_H
#define HOST_PROGRESS_H

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

class Progress {
public:
    // A display on stderr when stderr is a terminal; null otherwise.
    static std::unique_ptr<Progress> onTerminal();

    explicit Progress(std::FILE* out) : out_(out) {}
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Replaces the line by text, at most ten times a second (the first at once).
    void show(const std::string& text);
    // Removes the line, so that other output starts on a clean line.
    void clear();

private:
    std::FILE* out_;
    size_t width_ = 0;  // characters on the line now
    bool started_ = false;
    std::chrono::steady_clock::time_point last_{};
};

#endif
