// Ctrl-C and requests to end (SIGINT and SIGTERM; on Windows Ctrl-C, Ctrl-Break and the console
// closing), caught so that work in progress stops at its next step and removes what it left
// unfinished, instead of the process dying with half-written files under their names.
#ifndef HOST_SUPPORT_INTERRUPTION_H
#define HOST_SUPPORT_INTERRUPTION_H

#include <atomic>

// Catches the signals (or console events) from now on. The first one is noted; a second of the
// same kind ends the process at once, as if nothing were caught.
void catchInterruptions();

// 0 until an interruption is caught, then its signal: INTERRUPT_SIGNAL or TERMINATE_SIGNAL
// (run_outcome.h). Lock-free, so a signal handler may set it.
const std::atomic<int>& interruption();

#endif
