// `qvhost raw`: every strip or tile of every visited image as a file, with a manifest.
#ifndef HOST_INFO_RAW_EXPORT_H
#define HOST_INFO_RAW_EXPORT_H

#include <atomic>
#include <ostream>
#include <string>

#include "host/session/module_loader.h"
#include "host/support/run_outcome.h"

// Writes DIR/image<k>-block<i>.bin for each block of image k (in visit order) and
// DIR/manifest.json, each file whole or not at all, DIR made when the first is written. Tells on
// report one line for each block that cannot be read and each file not written, and once the
// manifest is written a last line: "raw: N blocks of M images written to DIR", with the blocks
// unreadable and not written when there are. interruption,
// when given, is read before each block: once not 0, the export stops, writing no manifest.
// Returns what the export came to; when the module does not open the file, error says so.
RunOutcome exportRawBlocks(LoadedModule& module, QvStream& stream, const std::string& dir,
                           const std::atomic<int>* interruption, std::ostream& report,
                           std::string& error);

#endif
