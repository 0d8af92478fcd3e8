/*
 * Decodes up to eight bytes from a stream's start in the byte order they declare, and words why a
 * file was not opened. The session overload gathers the header, the analyzer's answer and the
 * stream's size, then leaves the choice of message to the other overload, which touches no stream.
 */
#include "host/session/file_header.h"

namespace {

constexpr uint16_t CLASSIC_TIFF = 42;
constexpr uint16_t BIG_TIFF = 43;

uint32_t inOrder(const uint8_t* bytes, unsigned count, bool bigEndian)
{
    uint32_t value = 0;
    // The bytes 00 2A taken as big-endian are shifted by 8 and 0 and give 42; as little-endian
    // they would give 10752.
    for (unsigned i = 0; i < count; ++i)
        value |= uint32_t{bytes[i]} << (8 * (bigEndian ? count - 1 - i : i));
    return value;
}

}  // namespace

FileHeader readFileHeader(QvStream& stream)
{
    FileHeader header;
    uint8_t bytes[8] = {};
    if (stream.seek(0, 0) == 0) header.bytes = stream.read(bytes, sizeof bytes);
    stream.seek(0, 0);
    // A count above the eight asked for cannot be true, so none of the bytes are used.
    if (header.bytes > sizeof bytes) header.bytes = 0;
    header.byteOrderMark =
        header.bytes >= 2 && bytes[0] == bytes[1] && (bytes[0] == 'I' || bytes[0] == 'M');
    header.bigEndian = header.byteOrderMark && bytes[0] == 'M';
    if (header.bytes >= 4)
        header.version = static_cast<uint16_t>(inOrder(bytes + 2, 2, header.bigEndian));
    if (header.bytes >= 8) header.firstDirectory = inOrder(bytes + 4, 4, header.bigEndian);
    return header;
}

std::string whyNotOpened(const FileHeader& header, uint64_t fileSize, int32_t identified)
{
    if (identified != 2)
        return header.byteOrderMark
                   ? "the module does not recognise the file as TIFF"
                   : "the file is not a TIFF file: it does not begin with II or MM";
    if (header.bytes < 4) return "the file ends inside its header";
    if (header.version == BIG_TIFF) return "the module reads classic TIFF, not BigTIFF";
    if (header.version != CLASSIC_TIFF)
        return "its header gives version " + std::to_string(header.version) +
               ", not 42 (classic TIFF)";
    // Tested before the offset: a file of six bytes has firstDirectory 0 only because it was never
    // decoded.
    if (header.bytes < 8) return "the file ends inside its header";
    if (header.firstDirectory == 0) return "its header names no first directory";
    if (header.firstDirectory >= fileSize)
        return "its first directory (at offset " + std::to_string(header.firstDirectory) +
               ") lies beyond the file's end";
    return "the module recognises a TIFF file but does not open it: its first directory breaks "
           "one of its rules";
}

std::string whyNotOpened(ReaderSession& session, QvStream& stream)
{
    const FileHeader header = readFileHeader(stream);
    const int32_t identified = session.analyzer->identify(&stream, "TIFF");
    stream.seek(0, 0);
    return whyNotOpened(header, stream.size(), identified);
}
