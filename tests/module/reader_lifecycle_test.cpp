// The reader's open, close, hold and release, and the stream calls they make.
#include "module_fixture.h"

namespace {

// A 4 x 3 image at 8 bits per sample, so its single strip holds 12 bytes, 0 to 11. The tests below
// read the 4 and the 3 back to show that the file was really parsed.
std::vector<uint8_t> smallFile(ByteOrder order = ByteOrder::Little)
{
    TiffBuilder b(order);
    addImage(b, 4, 3);
    return b.build();
}

// Everything but open, close, hold and release answers 0 without a stream call.
void expectInert(ReaderOver& r)
{
    // This drops whatever the caller had recorded, so look at earlier stream calls before coming
    // here. On return the record is empty again if the check passes, and callers rely on that to
    // test their next operation alone.
    r.stream->clearCalls();
    // One slot serves every key: a write by any of the queries would break the pattern, so a
    // single check after the loop covers them all.
    Slot slot;
    const uint32_t keys[] = {tag::ImageWidth,     tag::Compression,    tag::ColorMap,
                             tag::ResolutionUnit, QV_KEY_4102,         QV_KEY_STORED_IN_STRIPS,
                             QV_KEY_PAGE_COUNT,   QV_KEY_IS_COMPRESSED};
    for (uint32_t key : keys) EXPECT_EQ(r.info(key, slot), 0) << "getInfo(" << key << ")";
    EXPECT_TRUE(slot.untouched());
    EXPECT_EQ(r->stepPages(1), 0);
    // On an open reader a step of 0 answers the current page number, which is at least 1, so 0
    // here can only mean that there is no file.
    EXPECT_EQ(r->stepPages(0), 0);
    EXPECT_EQ(r->stepPages(-1), 0);
    // Width 0 is the request that succeeds on an open file even without a reduced image, so a
    // refusal comes from the reader's state and not from the argument.
    const uint32_t zero = 0;
    EXPECT_EQ(r->selectSubfile(tag::ImageWidth, &zero), 0);
    // 64 bytes are more than the 4-byte row or the 12-byte strip of smallFile, so an unexpected
    // write would show up as a changed byte instead of running past the buffer.
    std::vector<uint8_t> buffer(64, 0xEE);
    EXPECT_EQ(r->readRow(0, buffer.data()), 0);
    EXPECT_EQ(r->readRawBlock(0, buffer.data()), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xEE));
    EXPECT_TRUE(r.stream->calls().empty()) << r.stream->callLog();
}

}  // namespace

using ReaderOpen = ModuleTest;

// The stream's own open takes the place of a hold here, and one release balances it. bracketed()
// does not fit this record, because it accepts calls only after a successful Hold.
TEST_F(ReaderOpen, OpensReadsThenReleasesWithoutHold)
{
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        ReaderOver r = makeReader(smallFile(order));
        ASSERT_EQ(r->open(0), 1);
        const auto& calls = r.stream->calls();
        // The shortest good record is open, one read, release. The assertion also keeps front()
        // and back() from being used on an empty record.
        ASSERT_GE(calls.size(), 3u) << r.stream->callLog();
        EXPECT_EQ(calls.front().kind, StreamCall::Open);
        EXPECT_EQ(calls.front().first, 0);
        EXPECT_EQ(calls.back().kind, StreamCall::Release);
        EXPECT_EQ(r.stream->count(StreamCall::Open), 1u);
        EXPECT_EQ(r.stream->count(StreamCall::Release), 1u);
        EXPECT_EQ(r.stream->count(StreamCall::Hold), 0u);
        EXPECT_EQ(r.stream->count(StreamCall::Write), 0u);
        EXPECT_EQ(r.stream->count(StreamCall::Close), 0u);
        EXPECT_GE(r.stream->count(StreamCall::Read), 1u);
        // The first directory is current.
        Slot slot;
        ASSERT_EQ(r.info(tag::ImageWidth, slot), 1);
        EXPECT_EQ(slot.integer(), 4u);
        // A step of 0 moves nothing and reports the page number, here 1 for a freshly opened file.
        EXPECT_EQ(r->stepPages(0), 1);
    }
}

TEST_F(ReaderOpen, SecondOpenSucceedsWithoutStreamCalls)
{
    ReaderOver r = openReader(smallFile());
    EXPECT_EQ(r->open(0), 1);
    EXPECT_TRUE(r.stream->calls().empty()) << r.stream->callLog();
}

// The request value is checked before the open state: on a reader already open, open(0) gives 1
// but open(1) still gives 0.
TEST_F(ReaderOpen, NonZeroRequestIsRefusedWithoutStreamCalls)
{
    ReaderOver r = makeReader(smallFile());
    EXPECT_EQ(r->open(1), 0);
    EXPECT_EQ(r->open(-1), 0);
    EXPECT_TRUE(r.stream->calls().empty()) << r.stream->callLog();
    ASSERT_EQ(r->open(0), 1);  // nothing was left half done
    r.stream->clearCalls();
    EXPECT_EQ(r->open(1), 0);
    EXPECT_TRUE(r.stream->calls().empty()) << r.stream->callLog();
}

TEST_F(ReaderOpen, FailingStreamOpenLeavesTheReaderClosed)
{
    ReaderOver r = makeReader(smallFile());
    r.stream->setOpenResult(0);
    EXPECT_EQ(r->open(0), 0);
    ASSERT_EQ(r.stream->calls().size(), 1u) << r.stream->callLog();
    EXPECT_EQ(r.stream->calls()[0].kind, StreamCall::Open);
    expectInert(r);
    // The stream is not open, so close does not close it.
    EXPECT_EQ(r->close(), 0);
    EXPECT_TRUE(r.stream->calls().empty()) << r.stream->callLog();
    // A later open tries the stream again.
    r.stream->setOpenResult(1);
    EXPECT_EQ(r->open(0), 1);
    // expectInert cleared the record after the failed attempt, so the one Open counted is the
    // retry.
    EXPECT_EQ(r.stream->count(StreamCall::Open), 1u);
}

// Files the core refuses: open gives 0, yet the stream stays open until close.
struct BadFileCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

class ReaderOpenBadFile : public ModuleTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(ReaderOpenBadFile, FailsAndLaterCloseClosesTheStream)
{
    ReaderOver r = makeReader(GetParam().bytes);
    // 7 differs from the usual 0 and 1, so getting it back from close below proves that the result
    // is the stream's own.
    r.stream->setCloseResult(7);
    EXPECT_EQ(r->open(0), 0);
    const auto& calls = r.stream->calls();
    // Only open and release are required, one call fewer than for a good file: no read is demanded
    // of a file that may be empty.
    ASSERT_GE(calls.size(), 2u) << r.stream->callLog();
    EXPECT_EQ(calls.front().kind, StreamCall::Open);
    EXPECT_EQ(calls.back().kind, StreamCall::Release);
    EXPECT_EQ(r.stream->count(StreamCall::Hold), 0u);
    EXPECT_EQ(r.stream->count(StreamCall::Close), 0u);

    expectInert(r);
    // The stream is open, so a repeated open gives 1, still without a file.
    EXPECT_EQ(r->open(0), 1);
    EXPECT_TRUE(r.stream->calls().empty()) << r.stream->callLog();
    expectInert(r);

    EXPECT_EQ(r->close(), 7);
    ASSERT_EQ(r.stream->calls().size(), 1u) << r.stream->callLog();
    EXPECT_EQ(r.stream->calls()[0].kind, StreamCall::Close);
    // Destroying a reader closes a stream that is still open. The count stays at 1 because the
    // explicit close has already done so.
    r.reader.reset();
    EXPECT_EQ(r.stream->closeCount(), 1);
}

std::vector<uint8_t> withVersion(uint16_t version)
{
    TiffBuilder b;
    addImage(b, 4, 3);
    b.version(version);
    return b.build();
}

// The strip and the bit depth are present but ImageWidth and ImageLength are not, so the header
// and the directory can be found and the refusal comes from the directory's content.
std::vector<uint8_t> withoutImageSize()
{
    TiffBuilder b;
    b.shorts(tag::BitsPerSample, {8}).strips({{1, 2, 3}});
    return b.build();
}

// The cases run from the header inward. WrongMark mixes the two byte-order marks, "II" and "MM";
// 43 is the version number of BigTIFF, where classic TIFF has 42. In FirstDirectoryBeyondEnd the
// offset bytes 0, 1, 0, 0 read little-endian as 256, in a file of 8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, ReaderOpenBadFile,
    ::testing::Values(BadFileCase{"Empty", {}}, BadFileCase{"ShortHeader", {0x49, 0x49, 0x2A}},
                      BadFileCase{"WrongMark", {0x49, 0x4D, 0x2A, 0x00, 8, 0, 0, 0}},
                      BadFileCase{"Version43", withVersion(43)},
                      BadFileCase{"FirstDirectoryBeyondEnd", {0x49, 0x49, 0x2A, 0, 0, 1, 0, 0}},
                      BadFileCase{"DirectoryWithoutImageSize", withoutImageSize()}),
    [](const auto& info) { return std::string(info.param.name); });

using ReaderClose = ModuleTest;

TEST_F(ReaderClose, NeverOpenedReaderGivesZeroAndLeavesTheStream)
{
    ReaderOver r = makeReader(smallFile());
    EXPECT_EQ(r->close(), 0);
    expectInert(r);
    // A reader closes only a stream it opened itself, so even its destruction leaves no call here.
    r.reader.reset();
    EXPECT_TRUE(r.stream->calls().empty()) << r.stream->callLog();
}

TEST_F(ReaderClose, ClosesTheStreamOnceWithoutHoldAndPassesItsResult)
{
    ReaderOver r = openReader(smallFile());
    r.stream->setCloseResult(5);
    EXPECT_EQ(r->close(), 5);
    ASSERT_EQ(r.stream->calls().size(), 1u) << r.stream->callLog();
    EXPECT_EQ(r.stream->calls()[0].kind, StreamCall::Close);
    expectInert(r);
    // The stream would still answer 5, so 0 shows that the second close did not reach it.
    EXPECT_EQ(r->close(), 0);
    r.reader.reset();
    // closeCount() is used because expectInert has cleared the call record that held the first
    // close.
    EXPECT_EQ(r.stream->closeCount(), 1);
}

TEST_F(ReaderClose, DestroyingAnOpenReaderClosesTheStream)
{
    ReaderOver r = openReader(smallFile());
    // Only the reader is destroyed; the stream stays with the fixture, so its record can still be
    // read.
    r.reader.reset();
    ASSERT_EQ(r.stream->calls().size(), 1u) << r.stream->callLog();
    EXPECT_EQ(r.stream->calls()[0].kind, StreamCall::Close);
    EXPECT_FALSE(r.stream->isOpen());
}

TEST_F(ReaderClose, ReopenOpensTheStreamAndReadsTheFileAgain)
{
    ReaderOver r = openReader(smallFile());
    ASSERT_EQ(r->close(), 1);
    // Without this the first recorded call would be the Close above, not the Open of the second
    // opening.
    r.stream->clearCalls();
    ASSERT_EQ(r->open(0), 1);
    EXPECT_EQ(r.stream->calls().front().kind, StreamCall::Open);
    EXPECT_GE(r.stream->count(StreamCall::Read), 1u);
    EXPECT_EQ(r.stream->calls().back().kind, StreamCall::Release);
    Slot slot;
    ASSERT_EQ(r.info(tag::ImageLength, slot), 1);
    EXPECT_EQ(slot.integer(), 3u);
}

using ReaderHold = ModuleTest;

TEST_F(ReaderHold, HoldAndReleaseGoStraightToTheStream)
{
    ReaderOver never = makeReader(smallFile());
    ReaderOver opened = openReader(smallFile());
    // Hold and release do not depend on the open state, so a reader never opened must behave
    // exactly like an opened one.
    for (ReaderOver* r : {&never, &opened}) {
        r->stream->clearCalls();
        // The 3 must come back unchanged, not reduced to 1. The refused hold further down gets no
        // release, which makes three calls in all.
        r->stream->setHoldResult(3);
        EXPECT_EQ((*r)->hold(), 3);
        (*r)->release();
        r->stream->setHoldResult(0);
        EXPECT_EQ((*r)->hold(), 0);
        ASSERT_EQ(r->stream->calls().size(), 3u) << r->stream->callLog();
        EXPECT_EQ(r->stream->calls()[0].kind, StreamCall::Hold);
        EXPECT_EQ(r->stream->calls()[1].kind, StreamCall::Release);
        EXPECT_EQ(r->stream->calls()[2].kind, StreamCall::Hold);
    }
}

TEST_F(ReaderHold, ReservedOperationsAnswerZero)
{
    ReaderOver r = openReader(smallFile());
    EXPECT_EQ(r->reservedA(), 0u);
    EXPECT_EQ(r->reservedB(), 0u);
    EXPECT_EQ(r->reservedC(1, 2), 0u);
    EXPECT_EQ(r->reservedD(1, 2, 3), 0u);
    EXPECT_EQ(r->reservedE(1), 0u);
    // Starting from 7 shows that both fields are overwritten with 0, and the result must be the
    // caller's own pointer.
    QvPair pair{7, 7};
    EXPECT_EQ(r->reservedF(&pair), &pair);
    EXPECT_EQ(pair.first, 0u);
    EXPECT_EQ(pair.second, 0u);
    EXPECT_TRUE(r.stream->calls().empty()) << r.stream->callLog();
}
