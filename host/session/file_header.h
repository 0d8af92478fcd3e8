// The file's first eight bytes as the host reads them itself, and what they tell of why the
// module does not open a file: the module answers only yes or no.
#ifndef HOST_SESSION_FILE_HEADER_H
#define HOST_SESSION_FILE_HEADER_H

#include <cstdint>
#include <string>

#include "host/session/reader_session.h"
#include "shell/qv_interfaces.h"

struct FileHeader {
    uint32_t bytes = 0;          // how many of the eight the file holds
    bool byteOrderMark = false;  // "II" or "MM"
    bool bigEndian = false;      // "MM"
    uint16_t version = 0;        // 42 for classic TIFF, 43 for BigTIFF
    uint32_t firstDirectory = 0;
};

// Reads the header from offset 0 and leaves the stream there.
FileHeader readFileHeader(QvStream& stream);

// Why the module did not open the file, whose header and size are these and to which identify
// answered identified (2: a TIFF file).
std::string whyNotOpened(const FileHeader& header, uint64_t fileSize, int32_t identified);
// The same for a session whose reader did not open stream: the analyzer's identify asked, the
// header read.
std::string whyNotOpened(ReaderSession& session, QvStream& stream);

#endif
