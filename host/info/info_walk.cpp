// No standard library here: this file is also compiled freestanding, in Microsoft mode.
#include "host/info/info_walk.h"

namespace {

// Keys of a described image, in the order they are reported.
const uint32_t INFO_KEYS[] = {
    254, 255, 256, 257, 258, 259, 262, 263, 266, 269, 270, 271,   272,   273,   274,   277,  278,
    279, 280, 281, 282, 283, 284, 285, 286, 287, 292, 293, 296,   297,   305,   306,   315,  316,
    317, 320, 321, 322, 323, 324, 325, 326, 327, 328, 338, 16642, 16650, 16668, 16884, 16890};

// The slot is read only if the key was answered, so the fallback also covers keys the reader does
// not know.
uint32_t integerOr(QvImageReader* reader, uint32_t key, uint32_t fallback)
{
    QvInfoSlot slot;
    return qvAsk(reader, key, &slot) ? slot.integer : fallback;
}

// A text shorter than the prefix fails at its terminating zero, before anything past it is read.
bool startsWith(const char* text, const char* prefix)
{
    for (; *prefix != 0; ++text, ++prefix)
        if (*text != *prefix) return false;
    return true;
}

// State shared by the visits to all images. fileSize stays 0 until the reader has opened, and
// outOfBuffers, once set, stays set.
struct Walk {
    const QvInfoSink* sink;
    QvImageReader* reader;
    uint64_t fileSize;
    bool outOfBuffers;
};

bool bufferFor(Walk& walk, uint64_t bytes, void** buffer)
{
    if (walk.sink->buffer(walk.sink->context, bytes, buffer)) return true;
    walk.outOfBuffers = true;
    return false;
}

// Returns false only when no buffer was given; failed and skipped blocks are reported and the loop
// goes on. Without byte counts there is nothing to read, which is not an error.
bool walkBlocks(Walk& walk, uint64_t count)
{
    QvImageReader* reader = walk.reader;
    QvInfoSlot counts;
    if (!qvAsk(reader, 279, &counts) || counts.pointer == nullptr) return true;
    const uint32_t* byteCounts = static_cast<const uint32_t*>(counts.pointer);
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t bytes = byteCounts[i];
        // A block cannot hold more bytes than the file, so a larger count is reported without
        // asking for memory. A count equal to the file size is still tried.
        if (bytes > walk.fileSize) {
            walk.sink->block(walk.sink->context, bytes, QV_BLOCK_SKIPPED, nullptr);
            continue;
        }
        void* buffer;
        if (!bufferFor(walk, bytes, &buffer)) return false;
        reader->hold();
        const int32_t result = reader->readRawBlock(static_cast<uint32_t>(i), buffer);
        reader->release();
        walk.sink->block(walk.sink->context, bytes, result == 1 ? QV_BLOCK_READ : QV_BLOCK_FAILED,
                         buffer);
    }
    return true;
}

bool walkRows(Walk& walk)
{
    QvImageReader* reader = walk.reader;
    const uint64_t size = qvRowBytes(reader);
    const uint64_t length = integerOr(reader, 257, 0);
    // The limit is four times the file size plus 4096. For a 1000-byte file that is 8096: 100 rows
    // of 80 bytes are read, 100 rows of 81 are skipped.
    const bool skipped = size * length > 4 * walk.fileSize + 4096;
    walk.sink->rows(walk.sink->context, size, skipped);
    if (skipped) return true;
    void* buffer;
    if (!bufferFor(walk, size, &buffer)) return false;
    uint64_t read = 0;
    reader->hold();
    for (uint64_t r = 0; r < length; ++r) {
        // A row that fails is left out of both the data and the count, and the next one is still
        // tried.
        if (reader->readRow(static_cast<uint32_t>(r), buffer) != 1) continue;
        walk.sink->row(walk.sink->context, buffer, size);
        ++read;
    }
    reader->release();
    walk.sink->rowsEnd(walk.sink->context, read);
    return true;
}

void walkImage(void* context, int32_t page, int32_t reduced)
{
    Walk& walk = *static_cast<Walk*>(context);
    // This callback returns nothing and cannot stop the visit, so after a refused buffer the
    // remaining images are passed over here.
    if (walk.outOfBuffers) return;
    QvImageReader* reader = walk.reader;
    const QvInfoSink* sink = walk.sink;
    QvInfoSlot slot;
    const int32_t compressed = qvAsk(reader, QV_KEY_IS_COMPRESSED, &slot);
    const uint64_t blocks = qvBlockCount(reader);
    const uint32_t bitsPerSample = integerOr(reader, 258, 1);
    // Must come before the answers: the sink needs the block count and bits per sample to size
    // their arrays.
    sink->image(sink->context, page, reduced, compressed, blocks, bitsPerSample);
    for (uint32_t key : INFO_KEYS)
        if (qvAsk(reader, key, &slot)) sink->answer(sink->context, key, &slot);
    if (!walkBlocks(walk, blocks)) return;
    // Rows are read only for images whose compression text begins with "UNCOMPRESSED" and that are
    // stored in strips.
    const bool uncompressed = qvAsk(reader, 259, &slot) && slot.pointer != nullptr &&
                              startsWith(static_cast<const char*>(slot.pointer), "UNCOMPRESSED");
    if (uncompressed && integerOr(reader, QV_KEY_STORED_IN_STRIPS, 0) == 1 && !walkRows(walk))
        return;
    sink->imageEnd(sink->context);
}

}  // namespace

int32_t qvWalkInfo(const QvModuleExports* module, QvStream* stream, const QvInfoSink* sink)
{
    void* context = sink->context;
    const char* service = module->moduleIdentify(0);
    const char* kind = module->moduleIdentify(1);
    sink->module(context, service, kind);
    QvFileAnalyzer* analyzer = module->newQvFileAnalyzer();
    if (analyzer == nullptr) return QV_WALK_NO_ANALYZER;
    const char* const* extensions = analyzer->extensions();
    const char* typeName = analyzer->typeName();
    const char* description = analyzer->description();
    const char* notice = analyzer->notice();
    sink->analyzer(context, typeName, description, extensions, notice);
    // The stream may already have been read, as recordFile does for the header, so identify starts
    // from a rewound stream.
    stream->seek(0, 0);
    const int32_t identified = analyzer->identify(stream, "TIFF");
    sink->identified(context, identified);

    QvImageReader* reader = analyzer->createReader(stream);
    if (reader == nullptr) {
        qvDestroy(analyzer);
        return QV_WALK_NO_READER;
    }
    // Only the reader decides whether images are visited; the result of identify is reported but
    // does not stop the walk.
    const bool opened = reader->open(0) == 1;
    sink->opened(context, opened, opened ? integerOr(reader, QV_KEY_PAGE_COUNT, 0) : 0);
    Walk walk = {sink, reader, 0, false};
    if (opened) {
        walk.fileSize = stream->size();
        qvVisitImages(reader, walkImage, &walk);
    }
    // A refused buffer skips close, but both objects are destroyed either way, the reader before
    // the analyzer that made it.
    if (!walk.outOfBuffers) reader->close();
    qvDestroy(reader);
    qvDestroy(analyzer);
    // A reader that did not open still ends as done; the opened callback has told the sink.
    return walk.outOfBuffers ? QV_WALK_NO_BUFFER : QV_WALK_DONE;
}
