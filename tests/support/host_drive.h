// A demanding host for the robustness tests (fuzzing, fault injection, threads, memcheck). It
// drives the module through its two exports and the three interfaces over one stream and uses
// all of them: identify, open, every getInfo key (with a zeroed slot each), page steps forwards
// and backwards, the reduced-resolution image in and out, every row and every strip or tile with
// buffers sized exactly as a host sizes them (a row from the answered geometry, a block from the
// StripByteCounts answer), close, and a reopen of the same reader.
//
// It checks what a host can see from outside: an unanswered query writes nothing, integers and
// floats fill only the slot's first four bytes, page numbers count from 1, a row or block past
// the last fails, a reader without a file refuses everything, and a row read again after raw
// block reads gives the same bytes. The sanitizers check the rest: every text answered ends
// inside its allocation, every array answered holds as many entries as the geometry gives
// blocks, and no read writes past the buffer the host sized.
//
// Data buffers come from malloc and the log is reserved beforehand, so nothing here allocates
// through operator new while a session runs: allocation-failure tests count the module's
// allocations alone.
#ifndef TESTS_HOST_DRIVE_H
#define TESTS_HOST_DRIVE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/session/answer_kinds.h"
#include "host/session/reader_session.h"
#include "shell/qv_interfaces.h"

namespace drive {

// The module's two exports, however they were found.
struct Module {
    const char* (*moduleIdentify)(int);
    QvFileAnalyzer* (*newQvFileAnalyzer)();
};

enum class Op : uint8_t {
    ModuleIdentify,
    NewAnalyzer,
    AnalyzerTexts,
    Identify,
    CreateReader,
    Open,
    Close,
    Refusals,  // the operations a reader without a file must refuse, checked as one
    PageCount,
    StepPages,
    SelectSubfile,
    GetInfo,
    Examine,  // the key sweep of one image; digest: the image's key, detail: its other values
    Hold,
    Release,
    ReadRow,
    ReadBlock,
};

// One operation of a session.
struct Record {
    Op op;
    uint8_t pass;        // 0: the first open, 1: the reopen
    uint32_t arg;        // key, row, block number, page count asked, width asked
    int64_t result;      // what the module returned (answers: the result, not the value)
    uint64_t digest;     // the answer's value, the bytes read, the image key
    uint64_t detail;     // Examine: digest of the texts, colormap and rationals
    uint64_t image;      // key of the image being examined, 0 outside an examination
    int64_t pageBefore;  // StepPages: the page number known before the call
    bool imageChanged;   // StepPages: the page number stayed, the image current did not
    uint64_t countBefore, countAfter;  // the log's counter around the call

    bool sameAs(const Record& o) const
    {
        return op == o.op && pass == o.pass && arg == o.arg && result == o.result &&
               digest == o.digest && detail == o.detail && image == o.image;
    }
};

// The records of a session, with an outside counter (allocations, stream calls) read around
// each operation so that a fault can be placed in the operation it hit.
class Log {
public:
    explicit Log(size_t capacity, uint64_t (*counter)() = nullptr) : counter_(counter)
    {
        records.reserve(capacity);
    }
    uint64_t now() const { return counter_ != nullptr ? counter_() : 0; }
    void add(const Record& r)
    {
        if (records.size() < records.capacity()) records.push_back(r);
        else overflow = true;
    }

    std::vector<Record> records;
    bool overflow = false;

private:
    uint64_t (*counter_)();
};

enum class Reopen { None, Light, Full };

struct Options {
    uint64_t readLimit = 0;  // largest buffer handed to a read; 0: 4 x stream size + 4096
    bool fullSweep = true;   // keys 0 to 0x4000 for the first image
    uint32_t sweepFrom = 0;  // otherwise keys sweepFrom to sweepTo, and the host keys
    uint32_t sweepTo = 0x1FF;
    uint32_t maxImages = 64;  // pages visited forwards, and steps back
    uint32_t maxRows = 0;     // rows read per image, 0: all (within readLimit)
    uint32_t maxBlocks = 0;   // blocks read per image, 0: all
    Reopen reopen = Reopen::Full;
    bool faultsInjected = false;  // calls may fail: page numbers and moves are not checked
    bool writable = false;        // a writable stream, maybe a fresh file without a directory
    bool abortOnViolation = true;
};

struct Result {
    bool analyzer = false;
    bool reader = false;
    bool opened[2] = {false, false};
    uint32_t violations = 0;
    const char* firstViolation = nullptr;
    uint64_t digest = 0;  // of every operation, results and values
    uint32_t images = 0;  // examinations
};

// FNV-1a, 64 bits.
struct Hash {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void u64(uint64_t v) { bytes(&v, sizeof v); }
    void text(const char* t)
    {
        if (t == nullptr) u64(0xFEEDull);
        else bytes(t, std::strlen(t) + 1);
    }
};

namespace keys {
constexpr uint32_t HOST_KEYS[] = {QV_KEY_4102, QV_KEY_410A, QV_KEY_411C, QV_KEY_STORED_IN_STRIPS,
                                  QV_KEY_IS_COMPRESSED};

// Values a directory may hold in a lesser form and still be read whole: a text or colormap
// copy that cannot be allocated is left empty, and a rational whose 8 bytes cannot be read
// counts as 1. The rest of the answers identify the image.
inline bool isDetail(uint32_t key)
{
    const AnswerKind kind = answerKind(key);
    return (key != 259 && kind == AnswerKind::Text) || kind == AnswerKind::ColorMap ||
           kind == AnswerKind::Real;
}
}  // namespace keys

class Session {
public:
    Session(const Module& module, QvStream& stream, uint64_t streamSize, const Options& options,
            Log* log)
        : module_(module), stream_(stream), options_(options), log_(log)
    {
        limit_ = options.readLimit != 0 ? options.readLimit : 4 * streamSize + 4096;
    }

    Result run()
    {
        Hash ids;
        for (int index : {0, 1, 2, -1}) ids.text(module_.moduleIdentify(index));
        record(Op::ModuleIdentify, 0, 1, ids.h, 0);
        if (module_.moduleIdentify(2) != nullptr || module_.moduleIdentify(-1) != nullptr)
            violation("moduleIdentify answered an index other than 0 and 1");

        uint64_t c = now();
        QvFileAnalyzer* analyzer = module_.newQvFileAnalyzer();
        record(Op::NewAnalyzer, 0, analyzer != nullptr, 0, c);
        if (analyzer == nullptr) return result_;
        result_.analyzer = true;
        useAnalyzer(*analyzer);
        qvDestroy(analyzer);
        return result_;
    }

private:
    void useAnalyzer(QvFileAnalyzer& analyzer)
    {
        Hash texts;
        texts.text(analyzer.typeName());
        texts.text(analyzer.description());
        texts.text(analyzer.notice());
        if (const char* const* list = analyzer.extensions()) {
            for (int i = 0; i < 16 && list[i] != nullptr; ++i) texts.text(list[i]);
        }
        record(Op::AnalyzerTexts, 0, 1, texts.h, 0);

        // A wrong type name is refused without a read.
        const uint32_t before = stream_.seek(0, 1);
        if (analyzer.identify(&stream_, "tiff") != 0) violation("identify took the type name tiff");
        if (stream_.seek(0, 1) != before && !options_.faultsInjected)
            violation("identify with a wrong type name read the stream");
        for (const char* name : {"TIFF", static_cast<const char*>(nullptr)}) {
            uint64_t c = now();
            stream_.seek(0, 0);
            const int32_t identified = analyzer.identify(&stream_, name);
            record(Op::Identify, name == nullptr, identified, 0, c);
            if (identified != 0 && identified != 2) violation("identify gave neither 0 nor 2");
        }

        uint64_t c = now();
        QvImageReader* reader = analyzer.createReader(&stream_);
        record(Op::CreateReader, 0, reader != nullptr, 0, c);
        if (reader == nullptr) return;
        result_.reader = true;
        reader_ = reader;
        runPass(0);
        if (options_.reopen != Reopen::None) runPass(1);
        reader_ = nullptr;
        qvDestroy(reader);
    }

    void runPass(uint8_t pass)
    {
        pass_ = pass;
        uint64_t c = now();
        const int32_t opened = reader_->open(0);
        record(Op::Open, 0, opened, 0, c);
        if (opened == 1) {
            result_.opened[pass] = true;
            if (pass == 0 || options_.reopen == Reopen::Full) fullPass();
            else lightPass();
        } else {
            if (opened != 0) violation("open gave neither 0 nor 1");
            checkRefusals();
        }
        c = now();
        const int32_t closed = reader_->close();
        record(Op::Close, 0, closed, 0, c);
        checkRefusals();
        // Closing again: the stream is closed already.
        if (reader_->close() != 0) violation("a second close gave non-zero");
    }

    // A reader without a file: everything but open and close gives 0 and writes nothing.
    void checkRefusals()
    {
        unsigned char slot[sizeof(QvInfoSlot)];
        std::memset(slot, 0, sizeof slot);
        const uint32_t zero = 0;
        auto* buffer = static_cast<unsigned char*>(std::malloc(1));
        if (buffer == nullptr) std::abort();
        buffer[0] = 0x5A;
        bool refused = true;
        const uint32_t asked[] = {256u,
                                  259u,
                                  279u,
                                  QV_KEY_PAGE_COUNT,
                                  QV_KEY_STORED_IN_STRIPS,
                                  QV_KEY_IS_COMPRESSED,
                                  QV_KEY_4102};
        for (uint32_t key : asked) refused = refused && reader_->getInfo(key, slot) == 0;
        refused = refused && allZero(slot, sizeof slot);
        refused = refused && reader_->stepPages(1) == 0 && reader_->stepPages(-1) == 0 &&
                  reader_->stepPages(0) == 0;
        refused = refused && reader_->selectSubfile(256, &zero) == 0;
        refused =
            refused && reader_->readRow(0, buffer) == 0 && reader_->readRawBlock(0, buffer) == 0;
        refused = refused && buffer[0] == 0x5A;
        std::free(buffer);
        if (!refused) violation("a reader without a file answered");
        record(Op::Refusals, 0, refused, 0, now());
    }

    void lightPass()
    {
        (void)pageCount();
        const int32_t page = step(0, 1);
        examine(false, false);
        (void)step(1, page);
    }

    void fullPass()
    {
        (void)pageCount();
        int32_t page = step(0, 1);
        if (!options_.faultsInjected && page != 1) violation("the first page is not page 1");
        examine(options_.fullSweep, true);
        for (uint32_t visited = 1; visited < options_.maxImages; ++visited) {
            const int32_t next = step(1, page);
            if (next == page || next == 0) break;
            if (!options_.faultsInjected && next < page) violation("a step forwards went back");
            page = next;
            examine(false, true);
        }

        // Back, one page at a time, looking at each image on the way.
        for (uint32_t steps = 0; steps < options_.maxImages && page > 1; ++steps) {
            const int32_t previous = step(-1, page);
            if (previous == page || previous == 0) break;
            if (!options_.faultsInjected && previous > page)
                violation("a step backwards went forwards");
            page = previous;
            (void)info(256);
            (void)info(257);
        }
        // The extremes: all the way back, all the way forwards, and back again.
        page = step(INT32_MIN, page);
        if (!options_.faultsInjected && page != 1)
            violation("stepping back to the start is not page 1");
        page = step(INT32_MAX, page);
        const int32_t again = step(0, page);
        if (page != 0 && again != page && !(options_.faultsInjected && again == 0))
            violation("stepPages(0) moved the page number");
        page = step(-INT32_MAX, again);

        reducedImage(page);
        (void)pageCount();  // cached by now: no walk
        info(256, false);   // no slot
        info(QV_KEY_IS_COMPRESSED, false);
    }

    void reducedImage(int32_t page)
    {
        const uint32_t zero = 0;
        const uint32_t widest = 0xFFFFFFFF;
        const uint32_t fullWidth = static_cast<uint32_t>(info(256).digest);
        if (subfile(257, &zero) != 0) violation("selectSubfile took a key other than ImageWidth");
        if (subfile(256, nullptr) != 0) violation("selectSubfile took a null width");
        if (subfile(256, &widest) != 0 && !inReduced_)
            violation("selectSubfile left a mode it was not in");
        if (subfile(256, &zero) == 1) {
            const Record type = info(254);
            if (type.result == 1 && (type.digest & 1) != 0) {
                inReduced_ = true;
                examine(false, true);
                if (subfile(256, &zero) != 1 && !options_.faultsInjected)
                    violation("selectSubfile(0) again left the reduced image");
                if (fullWidth > 1) {
                    const uint32_t narrower = fullWidth - 1;
                    if (subfile(256, &narrower) != 0)
                        violation("selectSubfile took a width below the full width");
                }
                (void)subfile(256, &fullWidth);
                inReduced_ = false;
            }
            (void)info(256);
            (void)step(1, page);
        }
    }

    int64_t pageCount()
    {
        const Record r = info(QV_KEY_PAGE_COUNT, true, Op::PageCount);
        if (r.result != 1) violation("the page count was not answered");
        if (!options_.faultsInjected && !options_.writable && r.digest == 0)
            violation("a page count of 0");
        return static_cast<int64_t>(r.digest);
    }

    // The current image, by its tag answers: what a host shows for a page.
    uint64_t identity()
    {
        Hash h;
        for (uint32_t k = 254; k <= 338; ++k) {
            if (keys::isDetail(k)) continue;
            unsigned char slot[sizeof(QvInfoSlot)];
            std::memset(slot, 0, sizeof slot);
            const int32_t answered = reader_->getInfo(k, slot);
            h.u64(static_cast<uint64_t>(answered));
            if (answered == 1) h.u64(valueOf(k, slot));
        }
        return h.h;
    }

    // A step that gives the page number it started from leaves that page's image current: the
    // host keeps showing it.
    int32_t step(int32_t count, int32_t pageBefore)
    {
        const uint64_t before = identity();
        const uint64_t c = now();
        const int32_t page = reader_->stepPages(count);
        Record r =
            make(Op::StepPages, static_cast<uint32_t>(count), page, static_cast<uint64_t>(page), c);
        r.pageBefore = pageBefore;
        // Under injected faults the log keeps it, for the check to judge after what it came.
        r.imageChanged = page != 0 && page == pageBefore && identity() != before;
        if (r.imageChanged && !options_.faultsInjected)
            violation("a step gave the same page number with another image current");
        add(r);
        if (page < 0 || (page == 0 && !options_.faultsInjected)) violation("a page number below 1");
        return page;
    }

    int32_t subfile(uint32_t key, const uint32_t* width)
    {
        const uint64_t c = now();
        const int32_t selected = reader_->selectSubfile(key, width);
        record(Op::SelectSubfile, width != nullptr ? *width : 0xDEAD, selected, 0, c);
        if (selected != 0 && selected != 1) violation("selectSubfile gave neither 0 nor 1");
        return selected;
    }

    // One getInfo through a zeroed slot; the record's digest is the value (a pointer's target).
    Record info(uint32_t key, bool withSlot = true, Op op = Op::GetInfo)
    {
        const uint64_t c = now();
        unsigned char slot[sizeof(QvInfoSlot)];
        std::memset(slot, 0, sizeof slot);
        const int32_t answered = reader_->getInfo(key, withSlot ? slot : nullptr);
        const uint64_t value = answered == 1 ? valueOf(key, slot) : 0;
        checkSlot(key, answered, slot);
        return record(op, key, answered, value, c);
    }

    // The value of an answer: integers and floats as they are, texts and arrays by content.
    uint64_t valueOf(uint32_t key, const unsigned char* slot)
    {
        uint32_t integer;
        std::memcpy(&integer, slot, sizeof integer);
        const void* pointer;
        std::memcpy(&pointer, slot, sizeof pointer);
        Hash h;
        switch (answerKind(key)) {
        case AnswerKind::Integer:
        case AnswerKind::Real: return integer;
        case AnswerKind::Text: h.text(static_cast<const char*>(pointer)); return h.h;
        case AnswerKind::BlockArray: {
            // As many entries as the geometry gives blocks: what a host reads.
            if (pointer == nullptr) return 0;
            const uint64_t n = blockCount(*reader_);
            h.bytes(pointer, static_cast<size_t>(n * sizeof(uint32_t)));
            return h.h;
        }
        case AnswerKind::ColorMap: {
            // Three channels of 2^BitsPerSample entries, back to back.
            if (pointer == nullptr) return 0;
            const Answer bits = ask(*reader_, 258);
            const uint32_t b = bits.answered ? bits.slot.integer : 1;
            if (b > 16) return 0;
            h.bytes(pointer, (size_t{3} << b) * sizeof(uint16_t));
            return h.h;
        }
        }
        return 0;
    }

    void checkSlot(uint32_t key, int32_t answered, const unsigned char* slot)
    {
        if (answered != 0 && answered != 1) violation("getInfo gave neither 0 nor 1");
        if (answered != 1 || key == QV_KEY_IS_COMPRESSED) {
            if (!allZero(slot, sizeof(QvInfoSlot))) violation("getInfo wrote without answering");
            return;
        }
        const AnswerKind kind = answerKind(key);
        if ((kind == AnswerKind::Integer || kind == AnswerKind::Real) &&
            !allZero(slot + 4, sizeof(QvInfoSlot) - 4))
            violation("an integer or float answer wrote past four bytes");
    }

    // The key sweep of the current image, then its rows and its blocks.
    void examine(bool fullSweep, bool withData)
    {
        const uint64_t c = now();
        Hash key, detail;
        const uint32_t firstKey = fullSweep ? 0 : options_.sweepFrom;
        const uint32_t lastKey = fullSweep ? 0x4000 : options_.sweepTo;
        for (uint32_t k = firstKey; k <= lastKey; ++k) sweepKey(k, key, detail);
        for (uint32_t k : keys::HOST_KEYS) sweepKey(k, key, detail);
        if (fullSweep) {
            for (uint32_t k = 0x4001; k < 0x4210; ++k)
                if (k != QV_KEY_PAGE_COUNT) sweepKey(k, key, detail);
            for (uint32_t k : {32995u, 32996u, 32997u, 32998u, 0x10100u, 0xFFFFFFFFu})
                sweepKey(k, key, detail);
        }
        image_ = key.h;
        Record r = make(Op::Examine, fullSweep, 1, key.h, c);
        r.detail = detail.h;
        add(r);
        ++result_.images;
        if (withData) {
            readRows();
            readBlocks();
        }
        image_ = 0;
    }

    void sweepKey(uint32_t k, Hash& key, Hash& detail)
    {
        unsigned char slot[sizeof(QvInfoSlot)];
        std::memset(slot, 0, sizeof slot);
        const int32_t answered = reader_->getInfo(k, slot);
        checkSlot(k, answered, slot);
        Hash& into = keys::isDetail(k) ? detail : key;
        into.u64(k);
        into.u64(static_cast<uint64_t>(answered));
        if (answered == 1) into.u64(valueOf(k, slot));
    }

    bool hold()
    {
        const uint64_t c = now();
        const int32_t held = reader_->hold();
        record(Op::Hold, 0, held, 0, c);
        return held != 0;
    }

    void release()
    {
        const uint64_t c = now();
        reader_->release();
        record(Op::Release, 0, 0, 0, c);
    }

    // One row into a buffer of exactly the row size; the digest of the bytes when it succeeds.
    int32_t readRow(uint32_t row, unsigned char* buffer, uint64_t size, uint64_t* bytes)
    {
        const uint64_t c = now();
        const int32_t got = reader_->readRow(row, buffer);
        Hash h;
        if (got == 1) h.bytes(buffer, static_cast<size_t>(size));
        record(Op::ReadRow, row, got, got == 1 ? h.h : 0, c);
        if (got != 0 && got != 1) violation("readRow gave neither 0 nor 1");
        if (bytes != nullptr) *bytes = got == 1 ? h.h : 0;
        return got;
    }

    void readRows()
    {
        const Record lengthAnswer = info(257);
        const uint64_t length = lengthAnswer.result == 1 ? lengthAnswer.digest : 0;
        const uint64_t size = rowBytes(*reader_);
        rowSize_ = size;
        firstRowsGot_[0] = firstRowsGot_[1] = 0;
        if (size > limit_) return;  // a host would not hand out such a buffer
        auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
        if (buffer == nullptr && size != 0) std::abort();
        if (hold()) {
            const bool all = size * length <= limit_ && length <= limit_ &&
                             (options_.maxRows == 0 || length <= options_.maxRows);
            uint64_t first[2] = {0, 0};
            int32_t firstGot[2] = {0, 0};
            if (all) {
                for (uint64_t row = 0; row < length; ++row) {
                    uint64_t bytes;
                    const int32_t got = readRow(static_cast<uint32_t>(row), buffer, size, &bytes);
                    if (row < 2) {
                        first[row] = bytes;
                        firstGot[row] = got;
                    }
                }
            } else {
                for (int r = 0; r < 2; ++r)
                    firstGot[r] = readRow(static_cast<uint32_t>(r), buffer, size, &first[r]);
                if (length > 2)
                    (void)readRow(static_cast<uint32_t>(length - 1), buffer, size, nullptr);
            }
            // Past the last row (ImageLength fits in 32 bits, so row 4294967295 is past too).
            if (readRow(static_cast<uint32_t>(length), buffer, size, nullptr) == 1)
                violation("readRow read the row after the last");
            if (readRow(0xFFFFFFFF, buffer, size, nullptr) == 1)
                violation("readRow read row 4294967295");
            release();
            for (int r = 0; r < 2; ++r) {
                firstRows_[r] = first[r];
                firstRowsGot_[r] = firstGot[r];
            }
        }
        std::free(buffer);
    }

    void readBlocks()
    {
        const uint64_t count = blockCount(*reader_);
        const Answer counts = ask(*reader_, 279);
        if (!counts.answered || counts.slot.pointer == nullptr) return;
        const auto* byteCounts = static_cast<const uint32_t*>(counts.slot.pointer);
        if (hold()) {
            uint64_t read = 0;
            for (uint64_t i = 0; i < count; ++i) {
                const uint32_t bytes = byteCounts[i];
                if (bytes > limit_) continue;
                if (options_.maxBlocks != 0 && ++read > options_.maxBlocks) break;
                auto* buffer = static_cast<unsigned char*>(std::malloc(bytes));
                if (buffer == nullptr && bytes != 0) std::abort();
                const uint64_t c = now();
                const int32_t got = reader_->readRawBlock(static_cast<uint32_t>(i), buffer);
                Hash h;
                if (got == 1) h.bytes(buffer, bytes);
                record(Op::ReadBlock, static_cast<uint32_t>(i), got, got == 1 ? h.h : 0, c);
                if (got != 0 && got != 1) violation("readRawBlock gave neither 0 nor 1");
                std::free(buffer);
            }
            auto* none = static_cast<unsigned char*>(std::malloc(0));
            const uint64_t c = now();
            const int32_t got = reader_->readRawBlock(0xFFFFFFFF, none);
            record(Op::ReadBlock, 0xFFFFFFFF, got, 0, c);
            if (got != 0) violation("readRawBlock read block 4294967295");
            std::free(none);

            // After raw reads the row cursor is lost; rows read again must be the same bytes.
            if (rowSize_ <= limit_ && (firstRowsGot_[0] == 1 || firstRowsGot_[1] == 1)) {
                auto* row = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(rowSize_)));
                if (row == nullptr && rowSize_ != 0) std::abort();
                for (uint32_t r = 0; r < 2; ++r) {
                    uint64_t bytes;
                    if (readRow(r, row, rowSize_, &bytes) == 1 && firstRowsGot_[r] == 1 &&
                        bytes != firstRows_[r])
                        violation("a row read again after raw reads gave other bytes");
                }
                std::free(row);
            }
            release();
        }
    }

    static bool allZero(const unsigned char* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            if (p[i] != 0) return false;
        return true;
    }

    uint64_t now() const { return log_ != nullptr ? log_->now() : 0; }

    Record make(Op op, uint32_t arg, int64_t result, uint64_t digest, uint64_t countBefore) const
    {
        Record r{};
        r.op = op;
        r.pass = pass_;
        r.arg = arg;
        r.result = result;
        r.digest = digest;
        r.image = op == Op::Examine ? 0 : image_;
        r.countBefore = countBefore;
        r.countAfter = now();
        return r;
    }

    void add(const Record& r)
    {
        Hash h;
        h.u64(result_.digest);
        h.u64(static_cast<uint64_t>(r.op) | uint64_t{r.pass} << 8 | uint64_t{r.arg} << 32);
        h.u64(static_cast<uint64_t>(r.result));
        h.u64(r.digest);
        h.u64(r.detail);
        result_.digest = h.h;
        if (log_ != nullptr) log_->add(r);
    }

    Record record(Op op, uint32_t arg, int64_t result, uint64_t digest, uint64_t countBefore)
    {
        const Record r = make(op, arg, result, digest, countBefore);
        add(r);
        return r;
    }

    void violation(const char* what)
    {
        if (options_.abortOnViolation) {
            std::fprintf(stderr, "host drive: %s\n", what);
            std::abort();
        }
        if (result_.violations++ == 0) result_.firstViolation = what;
    }

    const Module& module_;
    QvStream& stream_;
    const Options& options_;
    Log* log_;
    uint64_t limit_;
    QvImageReader* reader_ = nullptr;
    uint8_t pass_ = 0;
    uint64_t image_ = 0;
    bool inReduced_ = false;
    uint64_t firstRows_[2] = {0, 0};
    int32_t firstRowsGot_[2] = {0, 0};
    uint64_t rowSize_ = 0;
    Result result_;
};

// One session over stream, which holds streamSize bytes.
inline Result runSession(const Module& module, QvStream& stream, uint64_t streamSize,
                         const Options& options = Options{}, Log* log = nullptr)
{
    return Session(module, stream, streamSize, options, log).run();
}

}  // namespace drive

#endif
