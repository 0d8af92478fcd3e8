/*
 * Turns the info walk's C callbacks into one typed file record. The builder hands its sink to the
 * walk, which reports the module, the analyzer and the opening, then image after image; answers,
 * blocks and rows go to the image pushed last. The image callback also leaves the block count and
 * bits per sample that later array answers need, as those arrive as bare pointers. An exception in
 * a callback is stored, later callbacks then do nothing, and finish throws it again once the walk
 * has returned.
 */
#include "host/info/info_record.h"

#include <new>
#include <stdexcept>

namespace {

ModuleText textOf(const char* text)
{
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

// Copies count entries of 4 or 2 bytes into 32-bit values, because the module's array is valid
// only during the callback. A null pointer gives no vector, whereas a count of 0 gives an empty
// one.
std::optional<std::vector<uint32_t>> valuesOf(const void* pointer, uint64_t count, unsigned width)
{
    if (pointer == nullptr) return std::nullopt;
    std::vector<uint32_t> values(static_cast<size_t>(count));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = width == 4 ? static_cast<const uint32_t*>(pointer)[i]
                               : static_cast<const uint16_t*>(pointer)[i];
    return values;
}

}  // namespace

// A linear search that returns the first match. The pointer goes into answers, so adding an answer
// can invalidate it.
const TagAnswer* ImageRecord::find(uint32_t key) const
{
    for (const TagAnswer& answer : answers)
        if (answer.key == key) return &answer;
    return nullptr;
}

// The sink's callbacks: each runs its part on the builder, and keeps what it throws for finish.
struct InfoRecordEvents {
    // Catches everything, so that no exception unwinds through the walk. Once a failure is stored,
    // later parts are skipped, which keeps the first cause.
    template <class Part>
    static void guarded(void* context, Part part)
    {
        InfoRecordBuilder& b = *static_cast<InfoRecordBuilder*>(context);
        if (b.failure_) return;
        try {
            part(b);
        } catch (...) {
            b.failure_ = std::current_exception();
        }
    }

    // Needs an image already pushed. If pushing it failed, failure_ is set and guarded does not
    // run the parts that call this.
    static ImageRecord& current(InfoRecordBuilder& b) { return b.record_.images.back(); }

    static void module(void* c, const char* service, const char* kind)
    {
        guarded(c, [&](InfoRecordBuilder& b) {
            b.record_.service = textOf(service);
            b.record_.kind = textOf(kind);
        });
    }
    static void analyzer(void* c, const char* typeName, const char* description,
                         const char* const* list, const char* notice)
    {
        guarded(c, [&](InfoRecordBuilder& b) {
            b.record_.typeName = textOf(typeName);
            b.record_.description = textOf(description);
            // The list ends at a null pointer; a null list leaves extensions empty.
            if (list != nullptr)
                for (; *list != nullptr; ++list) b.record_.extensions.push_back(textOf(*list));
            b.record_.notice = textOf(notice);
        });
    }
    static void identified(void* c, int32_t result)
    {
        guarded(c, [&](InfoRecordBuilder& b) { b.record_.identify = result; });
    }
    static void opened(void* c, int32_t opened, uint32_t pageCount)
    {
        guarded(c, [&](InfoRecordBuilder& b) {
            b.record_.readerOpened = opened != 0;
            if (opened) b.record_.pageCount = pageCount;
            // Relies on identify having been recorded by the earlier callback. A file that the
            // reader opened but identify did not answer with 2 gets both a page count and a reason
            // here.
            if (!b.record_.opened())
                b.record_.whyNotOpened = whyNotOpened(b.header_, b.fileSize_, b.record_.identify);
        });
    }
    static void image(void* c, int32_t page, int32_t reduced, int32_t compressed, uint64_t blocks,
                      uint32_t bitsPerSample)
    {
        guarded(c, [&](InfoRecordBuilder& b) {
            ImageRecord image;
            image.page = page;
            image.reduced = reduced != 0;
            image.compressed = compressed != 0;
            b.record_.images.push_back(std::move(image));
            // Kept for answer, which sizes this image's block arrays and colormap from them.
            b.blocks_ = blocks;
            b.bitsPerSample_ = bitsPerSample;
        });
    }
    static void answer(void* c, uint32_t key, const QvInfoSlot* slot)
    {
        guarded(c, [&](InfoRecordBuilder& b) {
            TagAnswer a;
            a.key = key;
            a.kind = answerKind(key);
            // The kind follows from the key alone and decides which member of the slot is read.
            switch (a.kind) {
            case AnswerKind::Integer: a.integer = slot->integer; break;
            case AnswerKind::Real: a.real = slot->real; break;
            case AnswerKind::Text: a.text = textOf(static_cast<const char*>(slot->pointer)); break;
            case AnswerKind::BlockArray: a.values = valuesOf(slot->pointer, b.blocks_, 4); break;
            // Three tables of 2^BitsPerSample 16-bit entries: 8 bits per sample give 3 << 8 = 768
            // values. From 32 bits on the count is 0, so the vector is empty.
            case AnswerKind::ColorMap:
                a.values = valuesOf(slot->pointer,
                                    b.bitsPerSample_ < 32 ? 3ull << b.bitsPerSample_ : 0, 2);
                break;
            }
            current(b).answers.push_back(std::move(a));
        });
    }
    static void block(void* c, uint32_t bytes, int32_t fate, const void* data)
    {
        guarded(c, [&](InfoRecordBuilder& b) {
            BlockRecord block;
            block.bytes = bytes;
            if (fate == QV_BLOCK_SKIPPED) {
                block.fate = BlockRecord::Fate::Skipped;
            } else if (fate == QV_BLOCK_READ) {
                block.fate = BlockRecord::Fate::Read;
                // Hashed during the call, because the next buffer request overwrites data.
                block.sha256 = Sha256::of(static_cast<const uint8_t*>(data), bytes);
            } else {
                block.fate = BlockRecord::Fate::Failed;
            }
            current(b).blocks.push_back(std::move(block));
        });
    }
    static void rows(void* c, uint64_t rowBytes, int32_t skipped)
    {
        guarded(c, [&](InfoRecordBuilder& b) {
            RowsRecord rows;
            rows.rowBytes = rowBytes;
            rows.skipped = skipped != 0;
            current(b).rows = std::move(rows);
            // The hash lives from here to rowsEnd. For skipped rows the walk calls neither row nor
            // rowsEnd, which both dereference it.
            if (!skipped) b.rowHash_ = std::make_unique<Sha256>();
        });
    }
    static void row(void* c, const void* data, uint64_t bytes)
    {
        guarded(c, [&](InfoRecordBuilder& b) {
            b.rowHash_->update(static_cast<const uint8_t*>(data), static_cast<size_t>(bytes));
        });
    }
    static void rowsEnd(void* c, uint64_t rowsRead)
    {
        guarded(c, [&](InfoRecordBuilder& b) {
            RowsRecord& rows = *current(b).rows;
            rows.read = rowsRead;
            rows.sha256 = b.rowHash_->hexDigest();
            b.rowHash_.reset();
        });
    }
    static void imageEnd(void*) {}
    static int32_t buffer(void* c, uint64_t bytes, void** data)
    {
        *data = nullptr;
        bool made = false;
        guarded(c, [&](InfoRecordBuilder& b) {
            // Zeroes the whole buffer each time, so bytes the module leaves unwritten do not carry
            // over from the previous block or row.
            b.buffer_.assign(static_cast<size_t>(bytes), 0);
            *data = b.buffer_.data();
            made = true;
        });
        // Also 0 when an earlier callback failed, since guarded then skips the part; so the next
        // buffer request ends the walk.
        return made;
    }
};

// The sink is filled by position, so the callbacks must stand in the field order of QvInfoSink.
// Its context is this object, which must therefore outlive the walk.
InfoRecordBuilder::InfoRecordBuilder(const std::string& file, const FileHeader& header,
                                     uint64_t fileSize)
    : sink_{this,
            InfoRecordEvents::module,
            InfoRecordEvents::analyzer,
            InfoRecordEvents::identified,
            InfoRecordEvents::opened,
            InfoRecordEvents::image,
            InfoRecordEvents::answer,
            InfoRecordEvents::block,
            InfoRecordEvents::rows,
            InfoRecordEvents::row,
            InfoRecordEvents::rowsEnd,
            InfoRecordEvents::imageEnd,
            InfoRecordEvents::buffer},
      header_(header), fileSize_(fileSize)
{
    record_.file = file;
}

FileRecord InfoRecordBuilder::finish(int32_t status)
{
    // Must precede the status checks: a walk can end as done although a callback failed, and a
    // failed buffer would otherwise lose its own exception to the bad_alloc below.
    if (failure_) std::rethrow_exception(failure_);
    if (status == QV_WALK_NO_ANALYZER)
        throw std::runtime_error("the module could not create an analyzer");
    if (status == QV_WALK_NO_READER)
        throw std::runtime_error("the module could not create a reader");
    if (status != QV_WALK_DONE) throw std::bad_alloc();
    // Moves the record out, so finish can deliver it only once.
    return std::move(record_);
}

FileRecord recordFile(LoadedModule& module, QvStream& stream, const std::string& file)
{
    InfoRecordBuilder builder(file, readFileHeader(stream), stream.size());
    const QvModuleExports exports{module.moduleIdentify, module.newQvFileAnalyzer};
    return builder.finish(qvWalkInfo(&exports, &stream, builder.sink()));
}
