#include "tiff_image_reader.h"

#include "stream_hold.h"
#include "tiff/tiff.h"

namespace {

// NewSubfileType bits (TIFF 6.0 section 8); a directory without the tag counts as 0.
constexpr uint32_t REDUCED_IMAGE = 1;
constexpr uint32_t PAGE = 2;

uint32_t subfileType(TiffFile* tif)
{
    uint32_t type = 0;
    (void)getField(tif, tag::NewSubfileType, &type);
    return type;
}

}  // namespace

TiffImageReader::~TiffImageReader() { close(); }

int32_t TiffImageReader::open(int32_t request)
{
    if (request != 0) return 0;
    if (streamOpen != 0) return 1;
    streamOpen = stream->open(0);
    if (streamOpen == 0) return 0;
    if (tiffFile == nullptr) tiffFile = openTiff(stream);
    release();
    // A reopened reader starts afresh.
    pageNumber = 1;
    reducedMode = 0;
    fullWidth = 0;
    pageCount = 0;
    return tiffFile != nullptr ? 1 : 0;
}

int32_t TiffImageReader::close()
{
    if (tiffFile != nullptr) {
        closeTiff(tiffFile);
        tiffFile = nullptr;
    }
    if (streamOpen == 0) return 0;
    const int32_t result = stream->close();
    streamOpen = 0;
    return result;
}

int32_t TiffImageReader::hold() { return stream->hold(); }

void TiffImageReader::release() { stream->release(); }

bool TiffImageReader::moveTo(int32_t directory)
{
    if (!setDirectory(tiffFile, directory)) return false;
    if (directory == 0) pageNumber = 1;
    return true;
}

int32_t TiffImageReader::stepPages(int32_t count)
{
    if (tiffFile == nullptr) return 0;
    StreamHold held(*this);
    if (!held) return 0;
    const int32_t direction = count > 0 ? 1 : -1;
    const int32_t start = currentDirectory(tiffFile);
    int32_t lastPage = -1;  // the last page directory reached in this call
    int64_t remaining = count;
    bool ranOut = false;
    while (remaining != 0) {
        const int32_t current = currentDirectory(tiffFile);
        if (direction < 0 && current == 0) break;
        if (!setDirectory(tiffFile, current + direction)) {
            ranOut = true;
            break;
        }
        if (subfileType(tiffFile) & PAGE) {
            pageNumber += direction;
            remaining -= direction;
            lastPage = currentDirectory(tiffFile);
        }
    }
    bool standsOnAPage = true;
    if (ranOut) {
        // Past the last page only untyped or reduced directories follow, or a directory could
        // not be read (memory exhausted, a stream fault; backwards only so): stay on a page.
        // Where even that fails, another directory stands under the page number: say so.
        const int32_t back = lastPage >= 0 ? lastPage : start;
        standsOnAPage = currentDirectory(tiffFile) == back || setDirectory(tiffFile, back);
    }
    // Another directory current is another image: a reduced image selected has been left, so
    // that the width and selectSubfile answer for the page. A step that moved nothing keeps it.
    if (currentDirectory(tiffFile) != start) reducedMode = 0;
    if (!standsOnAPage) return 0;
    if (currentDirectory(tiffFile) == 0) pageNumber = 1;
    return pageNumber;
}

int32_t TiffImageReader::readRow(uint32_t row, void* buffer)
{
    if (tiffFile == nullptr) return 0;
    return readScanline(tiffFile, buffer, row, 0) >= 0 ? 1 : 0;
}

int32_t TiffImageReader::readRawBlock(uint32_t number, void* buffer)
{
    if (tiffFile == nullptr) return 0;
    const int64_t bytes = isTiled(tiffFile) ? readRawTile(tiffFile, number, buffer)
                                            : readRawStrip(tiffFile, number, buffer);
    return bytes >= 0 ? 1 : 0;
}

int32_t TiffImageReader::selectSubfile(uint32_t key, const uint32_t* width)
{
    if (key != tag::ImageWidth || width == nullptr) return 0;
    const uint32_t wanted = *width;
    if (tiffFile == nullptr) return 0;
    StreamHold held(*this);
    if (!held) return 0;

    if (reducedMode != 0) {
        if (wanted < fullWidth) return wanted == 0 ? 1 : 0;
        reducedMode = 0;
        return moveTo(0) ? 1 : 0;
    }
    if (wanted != 0) return 0;
    do {
        if (subfileType(tiffFile) & REDUCED_IMAGE) {
            reducedMode = 1;
            return 1;
        }
    } while (setDirectory(tiffFile, currentDirectory(tiffFile) + 1));
    return moveTo(0) ? 1 : 0;
}

uint32_t TiffImageReader::countPages()
{
    if (pageCount != 0) return pageCount;
    if (tiffFile == nullptr) return 0;
    StreamHold held(*this);
    if (!held) return 0;
    if (currentDirectory(tiffFile) != 0 && !moveTo(0)) return 0;
    uint32_t pages = 0;
    do {
        if (subfileType(tiffFile) & PAGE) ++pages;
    } while (setDirectory(tiffFile, currentDirectory(tiffFile) + 1));
    // Where the first directory cannot be made current again (memory exhausted, a stream
    // fault), another directory stands as page 1: the count is not given.
    if (!moveTo(0)) return 0;
    // Page 1 is current now, so whatever reduced image was selected has been left.
    reducedMode = 0;
    return pages >= 2 ? pages : 1;
}
