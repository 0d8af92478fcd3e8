#include "host/support/interruption.h"

#include "host/support/run_outcome.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets it");

}  // namespace

const std::atomic<int>& interruption() { return caught; }

#if defined(_WIN32)

namespace {

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    const bool terminating =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (!terminating && event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    int expected = 0;
    // A second event: the default handling, which ends the process.
    if (!caught.compare_exchange_strong(expected,
                                        terminating ? TERMINATE_SIGNAL : INTERRUPT_SIGNAL))
        return FALSE;
    // The system ends the process as soon as a handler of a closing console returns: wait here
    // while the workers stop and clean up; the process's exit ends this thread.
    if (terminating) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void catchInterruptions() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

#else

namespace {

// The first signal is the one told.
void onSignal(int signal)
{
    int expected = 0;
    caught.compare_exchange_strong(expected,
                                   signal == SIGTERM ? TERMINATE_SIGNAL : INTERRUPT_SIGNAL);
}

}  // namespace

void catchInterruptions()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Restarted system calls: a write cut short by the signal goes on. Reset after the first
    // signal, so that a second one ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

#endif
