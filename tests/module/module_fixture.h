// Shared pieces of the end-to-end tests: the loaded module, readers over recording in-memory
// streams, small TIFF files, and a getInfo output slot that shows which bytes were written.
#ifndef TESTS_MODULE_FIXTURE_H
#define TESTS_MODULE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "module_loader.h"
#include "shell/qv_interfaces.h"
#include "support/memory_stream.h"
#include "support/tiff_builder.h"
#include "tiff/tags.h"

// A getInfo slot filled with a pattern, so that writes (and their width) can be seen.
struct Slot {
    static constexpr unsigned char PATTERN = 0xA5;
    alignas(QvInfoSlot) unsigned char bytes[sizeof(QvInfoSlot)];

    Slot() { std::memset(bytes, PATTERN, sizeof bytes); }
    void* out() { return bytes; }

    uint32_t integer() const
    {
        uint32_t v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    float real() const
    {
        float v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    const void* pointer() const
    {
        const void* v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    // True when bytes [from, end) still hold the pattern.
    bool untouchedFrom(size_t from) const
    {
        for (size_t i = from; i < sizeof bytes; ++i)
            if (bytes[i] != PATTERN) return false;
        return true;
    }
    bool untouched() const { return untouchedFrom(0); }
    // An integer or float answer: the first 4 bytes written, the rest of the slot not.
    bool onlyFirstFourWritten() const { return !untouchedFrom(0) && untouchedFrom(4); }
};

// One stripped 8-bit directory, width x length, one strip of bytes 0, 1, 2, ... (mod 256).
// subfileType < 0: no NewSubfileType entry.
inline TiffBuilder& addImage(TiffBuilder& b, uint32_t width, uint32_t length, int subfileType = -1)
{
    if (subfileType >= 0) b.longs(tag::NewSubfileType, {static_cast<uint32_t>(subfileType)});
    b.longs(tag::ImageWidth, {width}).longs(tag::ImageLength, {length});
    b.shorts(tag::BitsPerSample, {8});
    std::vector<uint8_t> strip(size_t{width} * length);
    for (size_t i = 0; i < strip.size(); ++i) strip[i] = static_cast<uint8_t>(i);
    return b.strips({strip});
}

// A stream, and a reader made over it by the module's analyzer. The reader goes first on
// destruction, since destroying it closes the stream.
struct ReaderOver {
    std::unique_ptr<MemoryStream> stream;
    std::unique_ptr<QvImageReader, QvDestroyer> reader;

    QvImageReader* operator->() const { return reader.get(); }
    // getInfo into a fresh slot.
    int32_t info(uint32_t key, Slot& slot) const { return reader->getInfo(key, slot.out()); }
    // ImageLength of the current directory; the navigation files give each its own.
    uint32_t currentLength() const
    {
        Slot slot;
        return reader->getInfo(tag::ImageLength, slot.out()) == 1 ? slot.integer() : 0;
    }
};

// Every stream call lies within a successful hold ... release, and every hold is released.
inline ::testing::AssertionResult bracketed(const MemoryStream& stream)
{
    int depth = 0;
    for (const StreamCall& call : stream.calls()) {
        if (call.kind == StreamCall::Hold) {
            if (call.result != 0) ++depth;
        } else if (call.kind == StreamCall::Release) {
            if (--depth < 0)
                return ::testing::AssertionFailure() << "release without hold:\n"
                                                     << stream.callLog();
        } else if (depth == 0) {
            return ::testing::AssertionFailure() << describe(call) << " outside a hold:\n"
                                                 << stream.callLog();
        }
    }
    if (depth != 0)
        return ::testing::AssertionFailure() << "hold not released:\n" << stream.callLog();
    return ::testing::AssertionSuccess();
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ModuleUnderTest& loaded = moduleUnderTest();
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        identify_ = loaded.module->moduleIdentify;
        analyzer_.reset(loaded.module->newQvFileAnalyzer());
        ASSERT_NE(analyzer_, nullptr);
    }

    QvFileAnalyzer& analyzer() { return *analyzer_; }
    ModuleIdentifyFn moduleIdentify() const { return identify_; }

    // A reader over the bytes, not opened.
    ReaderOver makeReader(std::vector<uint8_t> bytes)
    {
        ReaderOver r;
        r.stream = std::make_unique<MemoryStream>(std::move(bytes));
        r.reader.reset(analyzer_->createReader(r.stream.get()));
        EXPECT_NE(r.reader, nullptr);
        return r;
    }

    // A reader over the bytes, opened, with the stream's call record cleared.
    ReaderOver openReader(std::vector<uint8_t> bytes)
    {
        ReaderOver r = makeReader(std::move(bytes));
        if (r.reader == nullptr) return r;
        EXPECT_EQ(r->open(0), 1) << r.stream->callLog();
        r.stream->clearCalls();
        return r;
    }

private:
    ModuleIdentifyFn identify_ = nullptr;
    std::unique_ptr<QvFileAnalyzer, QvDestroyer> analyzer_;
};

#endif
