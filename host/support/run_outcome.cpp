/*
 * Turns the outcome of a run into the process's exit status and holds the help text that lists the
 * values.
 */
#include "host/support/run_outcome.h"

int exitStatus(const RunOutcome& outcome)
{
    // An interruption outweighs any shortfall: signal 2 gives 130 even when worst is Failed.
    if (outcome.interruptedBy != 0) return 128 + outcome.interruptedBy;
    return static_cast<int>(outcome.worst);
}

const char* const EXIT_STATUS_TEXT =
    "Exit status (the highest that applies):\n"
    "  0    everything the module's interfaces reach was done whole\n"
    "  1    the module does not open the file, an image is partial or not rendered (its line\n"
    "       says why), or a block cannot be read (raw)\n"
    "  2    bad usage, an input that cannot be opened or read, or an output not written\n"
    "  130  interrupted (Ctrl-C)\n"
    "  143  terminated (SIGTERM, or the console closed)\n";
