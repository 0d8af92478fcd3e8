// The module's face to the host: moduleIdentify, the analyzer's texts, identify, createReader.
#include <cstring>
#include <string>

#include "module_fixture.h"

// ---- moduleIdentify -------------------------------------------------------------------------

struct IdentifyIndexCase {
    // The name becomes the suffix of the generated test name, so it has to be unique in its table
    // and made of letters and digits.
    const char* name;
    int index;
    const char* expected;  // null: no text
};

class ModuleIdentify : public ModuleTest,
                       public ::testing::WithParamInterface<IdentifyIndexCase> {};

TEST_P(ModuleIdentify, AnswersTheTwoKnownIndexesOnly)
{
    const IdentifyIndexCase& c = GetParam();
    // The fixture's accessor yields the entry point, and the second pair of brackets calls it with
    // the index.
    const char* text = moduleIdentify()(c.index);
    if (c.expected == nullptr) {
        EXPECT_EQ(text, nullptr);
    } else {
        // The check is fatal, so a missing text ends the case here instead of being reported a
        // second time by the comparison.
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.expected);
    }
}

// The refused indexes lie on both sides of the two known ones. The large one has all its low bits
// clear, so an implementation that looked at the low bits alone would take 1 << 30 for 0 and
// answer the first text.
INSTANTIATE_TEST_SUITE_P(Indexes, ModuleIdentify,
                         ::testing::Values(IdentifyIndexCase{"Zero", 0, "QV Image File Service"},
                                           IdentifyIndexCase{"One", 1, "QV Image File Reader"},
                                           IdentifyIndexCase{"Two", 2, nullptr},
                                           IdentifyIndexCase{"MinusOne", -1, nullptr},
                                           IdentifyIndexCase{"Large", 1 << 30, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- analyzer texts -------------------------------------------------------------------------

using AnalyzerTexts = ModuleTest;

TEST_F(AnalyzerTexts, NameDescriptionAndExtensions)
{
    ASSERT_NE(analyzer().typeName(), nullptr);
    EXPECT_STREQ(analyzer().typeName(), "TIFF");
    ASSERT_NE(analyzer().description(), nullptr);
    EXPECT_STREQ(analyzer().description(), "TIFF 5.0 Class B, G, P, R Reader");

    // The list carries no count and ends with a null pointer. The entries are asserted in order,
    // so a list that is too short stops the test at its terminator and nothing behind it is read.
    const char* const* extensions = analyzer().extensions();
    ASSERT_NE(extensions, nullptr);
    ASSERT_NE(extensions[0], nullptr);
    EXPECT_STREQ(extensions[0], "tif");
    ASSERT_NE(extensions[1], nullptr);
    EXPECT_STREQ(extensions[1], "tiff");
    EXPECT_EQ(extensions[2], nullptr);
}

TEST_F(AnalyzerTexts, NoticeHasThreeLinesAndNoTrailingLineFeed)
{
    const char* notice = analyzer().notice();
    ASSERT_NE(notice, nullptr);
    const std::string text(notice);
    // Calling back() on an empty string is undefined, so emptiness has to end the test first.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    // Line feeds separate lines here, so the count starts at 1. For "a\nb\nc" the feeds are found
    // at 1 and 3, which gives 3 lines and leaves start at 4, below the size of 5.
    size_t lines = 1;
    size_t start = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        // start is the first character of the current line, so a feed found right there means that
        // the line has no text.
        EXPECT_GT(at, start) << "empty line " << lines << " in:\n" << text;
        ++lines;
        start = at + 1;
    }
    // start would equal the size if the last character were a feed.
    EXPECT_LT(start, text.size()) << "empty last line";
    EXPECT_EQ(lines, 3u) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(AnalyzerTexts, TextsAreTheModulesOwnAndStable)
{
    // Static texts: the same pointers from a second analyzer, also after the first is gone.
    const char* name = analyzer().typeName();
    const char* const* extensions = analyzer().extensions();
    std::unique_ptr<QvFileAnalyzer, QvDestroyer> other(
        moduleUnderTest().module->newQvFileAnalyzer());
    ASSERT_NE(other, nullptr);
    // Two distinct objects are needed for the pointer comparisons below to mean anything; one
    // shared analyzer would pass them trivially.
    EXPECT_NE(other.get(), &analyzer());
    // On plain character pointers EXPECT_EQ compares addresses, not characters, so an equal text
    // stored in each analyzer would fail.
    EXPECT_EQ(other->typeName(), name);
    EXPECT_EQ(other->extensions(), extensions);
}

TEST_F(AnalyzerTexts, ReservedOperationsAnswerZero)
{
    EXPECT_EQ(analyzer().reservedA(7), 0u);
    EXPECT_EQ(analyzer().reservedB(), 0u);
    EXPECT_EQ(analyzer().reservedC(1, 2), 0u);
    EXPECT_EQ(analyzer().reservedD(1, 2), 0u);
    EXPECT_EQ(analyzer().reservedE(1, 2), 0u);
    EXPECT_EQ(analyzer().reservedF(1), 0u);
    EXPECT_EQ(analyzer().reservedG(1), 0u);
}

// ---- identify -------------------------------------------------------------------------------

struct IdentifyCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* typeName;
    // The cases expect 2 where the mark is recognised and 0 everywhere else.
    int32_t expected;
    bool reads;            // false: the stream must not be touched at all
    uint32_t startAt = 0;  // stream position before the call
};

class Identify : public ModuleTest, public ::testing::WithParamInterface<IdentifyCase> {};

TEST_P(Identify, ReadsTheByteOrderMarkOnly)
{
    const IdentifyCase& c = GetParam();
    MemoryStream stream(c.bytes);
    // Setting the position must not show up in the call log, because the checks below expect
    // either an empty log or a single read.
    stream.setPosition(c.startAt);
    EXPECT_EQ(analyzer().identify(&stream, c.typeName), c.expected);
    // A type name that does not match is refused before the stream is used, so even the position
    // must be unchanged.
    if (!c.reads) {
        EXPECT_TRUE(stream.calls().empty()) << stream.callLog();
        EXPECT_EQ(stream.position(), c.startAt);
        return;
    }
    // One read of exactly 2 bytes at the current position; no open, hold, seek or release.
    ASSERT_EQ(stream.calls().size(), 1u) << stream.callLog();
    EXPECT_EQ(stream.calls()[0].kind, StreamCall::Read);
    // For a read, the log entry holds the byte count first and the position second.
    EXPECT_EQ(stream.calls()[0].first, 2);
    EXPECT_EQ(stream.calls()[0].second, c.startAt);
    // The position is left where the read left it.
    const uint32_t available = static_cast<uint32_t>(c.bytes.size()) - c.startAt;
    // A short read still advances by what was there: with 3 bytes and a start at 2, one byte is
    // available and the position ends at 3. The subtraction above is unsigned, so a case must not
    // start beyond its last byte.
    EXPECT_EQ(stream.position(), c.startAt + (available < 2 ? available : 2));
}

// Both headers say the same in the two byte orders: the mark, the version 42, and 8 as the offset
// of the first directory.
const std::vector<uint8_t> LITTLE_HEADER{0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00};
const std::vector<uint8_t> BIG_HEADER{0x4D, 0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08};

INSTANTIATE_TEST_SUITE_P(
    Streams, Identify,
    ::testing::Values(
        IdentifyCase{"LittleEndianNoTypeName", LITTLE_HEADER, nullptr, 2, true},
        IdentifyCase{"BigEndianTypeNameTIFF", BIG_HEADER, "TIFF", 2, true},
        IdentifyCase{"LittleEndianTypeNameTIFF", LITTLE_HEADER, "TIFF", 2, true},
        // Only the mark counts: version and offset are looked at when a reader opens.
        IdentifyCase{"IIThenGarbage", {0x49, 0x49, 0xFF, 0x00, 0x13}, nullptr, 2, true},
        IdentifyCase{"MMThenZeros", {0x4D, 0x4D, 0x00, 0x00}, nullptr, 2, true},
        IdentifyCase{"MarkAlone", {0x49, 0x49}, nullptr, 2, true},
        IdentifyCase{"MarkAtCurrentPosition", {0x00, 0x00, 0x4D, 0x4D, 0x00}, nullptr, 2, true, 2},
        IdentifyCase{"MixedIM", {0x49, 0x4D, 0x2A, 0x00}, nullptr, 0, true},
        IdentifyCase{"MixedMI", {0x4D, 0x49, 0x00, 0x2A}, nullptr, 0, true},
        IdentifyCase{"LowerCaseii", {0x69, 0x69, 0x2A, 0x00}, nullptr, 0, true},
        IdentifyCase{"LowerCasemm", {0x6D, 0x6D, 0x00, 0x2A}, nullptr, 0, true},
        IdentifyCase{"OneByte", {0x49}, nullptr, 0, true},
        IdentifyCase{"Empty", {}, nullptr, 0, true},
        IdentifyCase{"OneByteLeftAtPosition", {0x49, 0x49, 0x49}, nullptr, 0, true, 2},
        // The type name is compared exactly, terminating zero included.
        IdentifyCase{"TypeNameLowerCase", LITTLE_HEADER, "tiff", 0, false},
        IdentifyCase{"TypeNameTIF", LITTLE_HEADER, "TIF", 0, false},
        IdentifyCase{"TypeNameLonger", LITTLE_HEADER, "TIFFX", 0, false},
        IdentifyCase{"TypeNameEmpty", LITTLE_HEADER, "", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

using IdentifyRead = ModuleTest;

TEST_F(IdentifyRead, FailingReadIsNotRecognised)
{
    // These bytes are recognised with 2 when the read succeeds, so a 0 here can come from the
    // failure alone.
    MemoryStream stream(LITTLE_HEADER);
    stream.failCall(0);
    EXPECT_EQ(analyzer().identify(&stream, nullptr), 0);
    // A single entry also shows that the failed read is not tried again.
    ASSERT_EQ(stream.calls().size(), 1u) << stream.callLog();
    EXPECT_EQ(stream.calls()[0].kind, StreamCall::Read);
}

// ---- createReader ---------------------------------------------------------------------------

using CreateReader = ModuleTest;

TEST_F(CreateReader, NeitherOpensNorReadsTheStream)
{
    MemoryStream stream(LITTLE_HEADER);
    std::unique_ptr<QvImageReader, QvDestroyer> reader(analyzer().createReader(&stream));
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(stream.calls().empty()) << stream.callLog();
    // The reader is destroyed by hand while the stream still exists, so that the log can be
    // examined afterwards.
    reader.reset();
    // Destroying a reader that was never opened does not close the stream either.
    EXPECT_TRUE(stream.calls().empty()) << stream.callLog();
}

TEST_F(CreateReader, ReadersOutliveTheirAnalyzer)
{
    TiffBuilder b;
    addImage(b, 4, 3);
    // The stream is declared before the readers and is therefore destroyed after them, so their
    // pointers to it stay valid throughout.
    MemoryStream stream(b.build());
    std::unique_ptr<QvFileAnalyzer, QvDestroyer> own(moduleUnderTest().module->newQvFileAnalyzer());
    ASSERT_NE(own, nullptr);
    std::unique_ptr<QvImageReader, QvDestroyer> first(own->createReader(&stream));
    std::unique_ptr<QvImageReader, QvDestroyer> second(own->createReader(&stream));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    // The analyzer goes before the first open, so opening, querying and closing all have to work
    // without it. The second reader is destroyed without ever being opened.
    own.reset();
    ASSERT_EQ(first->open(0), 1);
    Slot slot;
    ASSERT_EQ(first->getInfo(tag::ImageWidth, slot.out()), 1);
    EXPECT_EQ(slot.integer(), 4u);
    EXPECT_EQ(first->close(), 1);
}
