// How a run of qvhost went, and the exit status that tells it. Each command notes what fell
// short as it goes (render per image, raw per block and file, info per file); the status is the
// worst of them, unless the run was interrupted:
//
//   0    everything the module's interfaces reach was done whole
//   1    the module does not open the file, or an image is partial or not rendered, or a block
//        cannot be read
//   2    bad usage, an input that cannot be opened or read, or an output not written
//   130  interrupted (Ctrl-C, SIGINT)
//   143  terminated (SIGTERM, or the console closed on Windows)
#ifndef HOST_SUPPORT_RUN_OUTCOME_H
#define HOST_SUPPORT_RUN_OUTCOME_H

enum class Shortfall {
    None = 0,     // done whole
    Partial = 1,  // not opened by the module, an image partial or not rendered, a block unread
    Failed = 2    // bad usage, an unreadable input, an output not written
};

// The signal numbers an interruption is told by, the same on every platform.
constexpr int INTERRUPT_SIGNAL = 2;   // SIGINT: Ctrl-C
constexpr int TERMINATE_SIGNAL = 15;  // SIGTERM: a request to end, or the console closing

struct RunOutcome {
    Shortfall worst = Shortfall::None;
    int interruptedBy = 0;  // 0, INTERRUPT_SIGNAL or TERMINATE_SIGNAL

    void note(Shortfall shortfall)
    {
        if (static_cast<int>(shortfall) > static_cast<int>(worst)) worst = shortfall;
    }
    void note(const RunOutcome& other)
    {
        note(other.worst);
        if (interruptedBy == 0) interruptedBy = other.interruptedBy;
    }
    bool operator==(const RunOutcome& other) const
    {
        return worst == other.worst && interruptedBy == other.interruptedBy;
    }
    bool operator!=(const RunOutcome& other) const { return !(*this == other); }
};

// The exit status of a run that came to outcome: 128 + the signal when interrupted, else the
// worst shortfall's number.
int exitStatus(const RunOutcome& outcome);

// The table above, for --help.
extern const char* const EXIT_STATUS_TEXT;

#endif
