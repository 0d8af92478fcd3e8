// What `qvhost info` learns of a file, as one typed record filled by the info walk
// (info_walk.h) whichever compiler built the walk: the module's texts, identify, the reader's
// opening and page count, and each image's answers, blocks and rows. The JSON (info_json.h) and
// the summary (info_summary.h) are both views of it.
#ifndef HOST_INFO_INFO_RECORD_H
#define HOST_INFO_INFO_RECORD_H

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/info/info_walk.h"
#include "host/info/sha256.h"
#include "host/session/answer_kinds.h"
#include "host/session/file_header.h"
#include "host/session/module_loader.h"

// A text of the module's: its bytes as given (Latin-1), or none for a null pointer.
using ModuleText = std::optional<std::string>;

// One answered key of an image, by its kind.
struct TagAnswer {
    uint32_t key = 0;
    AnswerKind kind = AnswerKind::Integer;
    uint32_t integer = 0;
    float real = 0;
    ModuleText text;
    // A block array (one entry per block) or a colormap (3 x 2^BitsPerSample entries, none
    // from 32 bits per sample); none for a null pointer.
    std::optional<std::vector<uint32_t>> values;
};

struct BlockRecord {
    enum class Fate { Read, Failed, Skipped };
    uint32_t bytes = 0;
    Fate fate = Fate::Read;
    std::string sha256;  // of the bytes read
};

// The rows readRow gives of an uncompressed image stored in strips.
struct RowsRecord {
    uint64_t rowBytes = 0;
    bool skipped = false;  // they would need more bytes than the file holds
    uint64_t read = 0;
    std::string sha256;  // of every row read, in order
};

struct ImageRecord {
    int32_t page = 0;
    bool reduced = false;
    bool compressed = false;
    std::vector<TagAnswer> answers;  // in the order the walk asks them
    std::vector<BlockRecord> blocks;
    std::optional<RowsRecord> rows;

    const TagAnswer* find(uint32_t key) const;
};

struct FileRecord {
    std::string file;  // the path as given
    ModuleText service, kind;
    ModuleText typeName, description, notice;
    std::vector<ModuleText> extensions;
    int32_t identify = 0;
    bool readerOpened = false;
    std::optional<uint32_t> pageCount;  // asked once the reader opened
    // Why the file is not opened (not recognised, or the reader did not open), from its header.
    std::optional<std::string> whyNotOpened;
    std::vector<ImageRecord> images;

    // identify recognised the file and the reader opened it.
    bool opened() const { return readerOpened && identify == 2; }
};

class InfoRecordBuilder {
public:
    // The file's header and size, read by the host, tell why the module would not open it.
    InfoRecordBuilder(const std::string& file, const FileHeader& header, uint64_t fileSize);
    InfoRecordBuilder(const InfoRecordBuilder&) = delete;
    InfoRecordBuilder& operator=(const InfoRecordBuilder&) = delete;

    // The callbacks to hand to the walk; they throw nothing.
    const QvInfoSink* sink() const { return &sink_; }
    // The record once the walk has returned status; throws what stopped the walk.
    FileRecord finish(int32_t status);

private:
    friend struct InfoRecordEvents;

    QvInfoSink sink_;
    FileRecord record_;
    FileHeader header_;
    uint64_t fileSize_;
    uint64_t blocks_ = 0;  // of the image being walked
    uint32_t bitsPerSample_ = 1;
    std::unique_ptr<Sha256> rowHash_;
    std::vector<uint8_t> buffer_;
    std::exception_ptr failure_;
};

// The walk over the file in stream, as a record; throws when the module cannot make an analyzer
// or a reader, or memory runs out.
FileRecord recordFile(LoadedModule& module, QvStream& stream, const std::string& file);

#endif
