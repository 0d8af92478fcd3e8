// `qvhost raw`: every strip or tile of every visited image as a file, with a manifest.
#ifndef HOST_INFO_RAW_EXPORT_H
#define HOST_INFO_RAW_EXPORT_H

#include <string>

#include "host/session/module_loader.h"

// Writes DIR/image<k>-block<i>.bin for each block of image k (in visit order) and
// DIR/manifest.json. Returns false with a message when the reader does not open or a file
// cannot be written.
bool exportRawBlocks(LoadedModule& module, QvStream& stream, const std::string& dir,
                     std::string& error);

#endif
