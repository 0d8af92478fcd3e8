/*
 * Tells the host whether a stream is a TIFF and makes the reader for it. identify asks the stream
 * for just two bytes and createReader for none, so a damaged file shows up only once the reader is
 * opened. The texts are constants shared by every analyzer.
 */
#include "tiff_file_analyzer.h"

#include <cstring>
#include <new>

#include "tiff_image_reader.h"

namespace {

constexpr const char* TYPE_NAME = "TIFF";
constexpr const char* DESCRIPTION = "TIFF 5.0 Class B, G, P, R Reader";
constexpr const char* const EXTENSIONS[] = {"tif", "tiff", nullptr};
constexpr const char* NOTICE =
    "TIFF reader module for the QV Image File Service.\n"
    "Reads bilevel, grey, palette and RGB images, in strips or tiles, either byte order.\n"
    "Compressed data is handed to the host as stored.";

constexpr int32_t RECOGNISED = 2;

}  // namespace

int32_t TiffFileAnalyzer::identify(QvStream* stream, const char* typeName)
{
    // A null name asks about any type; another type's name is refused before the stream is
    // touched.
    if (typeName != nullptr && std::strcmp(typeName, TYPE_NAME) != 0) return 0;
    if (stream == nullptr) return 0;
    // The byte-order mark alone decides (TIFF 6.0 section 2); the rest waits for open.
    unsigned char mark[2];
    if (stream->read(mark, sizeof mark) != sizeof mark) return 0;
    const bool little = mark[0] == 'I' && mark[1] == 'I';
    const bool big = mark[0] == 'M' && mark[1] == 'M';
    return little || big ? RECOGNISED : 0;
}

QvImageReader* TiffFileAnalyzer::createReader(QvStream* stream)
{
    // Null when memory runs out. The reader keeps the stream pointer, so the stream must outlive
    // it.
    return new (std::nothrow) TiffImageReader(stream);
}

const char* TiffFileAnalyzer::typeName() { return TYPE_NAME; }
const char* TiffFileAnalyzer::description() { return DESCRIPTION; }
const char* const* TiffFileAnalyzer::extensions() { return EXTENSIONS; }
const char* TiffFileAnalyzer::notice() { return NOTICE; }
