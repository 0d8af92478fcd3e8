// Page stepping, the reduced-resolution subfile switch and the page count, over chains of
// pages, reduced images and untyped directories (NewSubfileType, TIFF 6.0 section 8).
#include <ostream>
#include <string>

#include "module_fixture.h"

namespace {

constexpr int UNTYPED = -1;     // no NewSubfileType entry
constexpr int UNREADABLE = -2;  // a directory the core refuses (no image size)
constexpr int REDUCED = 1;
constexpr int PAGE = 2;

constexpr uint32_t BASE_LENGTH = 10;  // directory k is BASE_LENGTH + k rows long

// Directory k: ImageLength BASE_LENGTH + k, so getInfo(ImageLength) names the current one.
// loopTo >= 0: the last directory's next offset points back at directory loopTo.
std::vector<uint8_t> chainFile(const std::vector<int>& types, ByteOrder order, int loopTo = -1,
                               uint32_t width = 8)
{
    TiffBuilder b(order);
    for (size_t k = 0; k < types.size(); ++k) {
        if (k > 0) b.directory();
        if (types[k] == UNREADABLE) {
            b.longs(tag::NewSubfileType, {PAGE}).shorts(tag::BitsPerSample, {8});
            b.strips({{1, 2, 3}});
        } else {
            addImage(b, width, BASE_LENGTH + static_cast<uint32_t>(k), types[k]);
        }
    }
    if (loopTo >= 0) b.nextDirectory(static_cast<size_t>(loopTo));
    return b.build();
}

enum class Op { Step, Count, Select };

struct NavStep {
    Op op;
    int32_t arg;     // Step: the count; Select: the width asked; Count: unused
    int32_t result;  // Step: the page number; Select: the result; Count: the count answered
    int current;     // the directory current afterwards
};

NavStep step(int32_t count, int32_t page, int current) { return {Op::Step, count, page, current}; }
NavStep countPages(int32_t pages, int current) { return {Op::Count, 0, pages, current}; }
NavStep select(uint32_t width, int32_t result, int current)
{
    return {Op::Select, static_cast<int32_t>(width), result, current};
}

std::string describe(const NavStep& s)
{
    switch (s.op) {
    case Op::Step: return "stepPages(" + std::to_string(s.arg) + ")";
    case Op::Count: return "getInfo(0x41FA)";
    case Op::Select: return "selectSubfile(256, " + std::to_string(s.arg) + ")";
    }
    return "?";
}

struct NavCase {
    const char* name;
    std::vector<int> types;
    std::vector<NavStep> steps;
    int loopTo = -1;
};

}  // namespace

class Navigation : public ModuleTest,
                   public ::testing::WithParamInterface<std::tuple<NavCase, ByteOrder>> {};

TEST_P(Navigation, EachMoveLandsWhereExpected)
{
    const auto& [c, order] = GetParam();
    ReaderOver r = openReader(chainFile(c.types, order, c.loopTo));
    ASSERT_EQ(r.currentLength(), BASE_LENGTH);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const NavStep& s = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + ": " + describe(s));
        r.stream->clearCalls();
        switch (s.op) {
        case Op::Step: EXPECT_EQ(r->stepPages(s.arg), s.result); break;
        case Op::Select: {
            const uint32_t width = static_cast<uint32_t>(s.arg);
            EXPECT_EQ(r->selectSubfile(tag::ImageWidth, &width), s.result);
            break;
        }
        case Op::Count: {
            Slot slot;
            EXPECT_EQ(r.info(QV_KEY_PAGE_COUNT, slot), 1);
            EXPECT_TRUE(slot.onlyFirstFourWritten());
            EXPECT_EQ(slot.integer(), static_cast<uint32_t>(s.result));
            break;
        }
        }
        EXPECT_TRUE(bracketed(*r.stream));
        EXPECT_LE(r.stream->count(StreamCall::Hold), 1u) << r.stream->callLog();
        EXPECT_EQ(r.currentLength(), BASE_LENGTH + static_cast<uint32_t>(s.current));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chains, Navigation,
    ::testing::Combine(
        ::testing::Values(
            NavCase{"ThreePages",
                    {PAGE, PAGE, PAGE},
                    {step(1, 2, 1), step(1, 3, 2), step(1, 3, 2), step(-5, 1, 0)}},
            NavCase{"ThreePagesBackOneByOne",
                    {PAGE, PAGE, PAGE},
                    {step(2, 3, 2), step(-1, 2, 1), step(-1, 1, 0), step(-1, 1, 0)}},
            NavCase{"StepZeroMovesNothing",
                    {PAGE, PAGE, PAGE},
                    {step(0, 1, 0), step(1, 2, 1), step(0, 2, 1)}},
            NavCase{"PageReducedPage",
                    {PAGE, REDUCED, PAGE},
                    {step(1, 2, 2), step(-1, 1, 0), countPages(2, 0)}},
            NavCase{"PageUntypedPage", {PAGE, UNTYPED, PAGE}, {countPages(2, 0), step(1, 2, 2)}},
            // A count asked late covers the whole chain and makes the first directory page 1.
            NavCase{"PageUntypedPageCountedLate",
                    {PAGE, UNTYPED, PAGE},
                    {step(1, 2, 2), countPages(2, 0), step(0, 1, 0), step(1, 2, 2)}},
            // No pages marked: one page, and stepping forward stays on the first directory.
            NavCase{"NoSubfileTypes",
                    {UNTYPED, UNTYPED, UNTYPED},
                    {countPages(1, 0), step(1, 1, 0), step(-1, 1, 0)}},
            NavCase{"SubfileTypesZero", {0, 0}, {step(1, 1, 0), countPages(1, 0)}},
            NavCase{"SinglePage", {PAGE}, {countPages(1, 0), step(1, 1, 0)}},
            // Past the last page: the last page stays current, not what follows it.
            NavCase{"TrailingReduced",
                    {PAGE, PAGE, REDUCED},
                    {step(1, 2, 1), step(1, 2, 1), step(-1, 1, 0), step(5, 2, 1)}},
            NavCase{"TrailingUntyped",
                    {PAGE, PAGE, UNTYPED, UNTYPED},
                    {step(5, 2, 1), step(1, 2, 1), countPages(2, 0)}},
            NavCase{"FirstNotAPage",
                    {UNTYPED, PAGE, PAGE},
                    {step(1, 2, 1), step(-1, 1, 0), step(2, 3, 2), countPages(2, 0)}},
            NavCase{"PageAndReducedBitsBothSet",
                    {PAGE, PAGE | REDUCED, PAGE},
                    {step(1, 2, 1), countPages(3, 0)}},
            // Returning to the first directory makes it page 1 again.
            NavCase{"SelectReturnsToPageOne",
                    {PAGE, PAGE, PAGE},
                    {step(2, 3, 2), select(0, 1, 0), step(0, 1, 0), step(1, 2, 1)}},
            NavCase{"CountReturnsToPageOne",
                    {PAGE, PAGE, PAGE},
                    {step(2, 3, 2), countPages(3, 0), step(0, 1, 0), step(1, 2, 1)}},
            // Cyclic chains end where the chain first comes back.
            NavCase{"CycleToFirst",
                    {PAGE, PAGE},
                    {step(5, 2, 1), countPages(2, 0), select(0, 1, 0)},
                    0},
            NavCase{"SelfCycle", {PAGE}, {step(1, 1, 0), countPages(1, 0), select(0, 1, 0)}, 0},
            NavCase{"CycleToSecond",
                    {PAGE, PAGE, UNTYPED},
                    {step(5, 2, 1), select(0, 1, 0), countPages(2, 0)},
                    1},
            // A directory that cannot be read ends a walk as the end of the chain does.
            NavCase{"UnreadableThird",
                    {PAGE, PAGE, UNREADABLE},
                    {step(5, 2, 1), step(1, 2, 1), countPages(2, 0), step(1, 2, 1)}},
            NavCase{"UnreadableBeforeReduced",
                    {PAGE, UNREADABLE, REDUCED},
                    {select(0, 1, 0), step(1, 1, 0), countPages(1, 0)}}),
        ::testing::Values(ByteOrder::Little, ByteOrder::Big)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == ByteOrder::Little ? "_II" : "_MM");
    });

// ---- selectSubfile --------------------------------------------------------------------------

class SelectSubfile : public ModuleTest {
protected:
    static constexpr uint32_t FULL = 640;
    static constexpr uint32_t SMALL = 160;

    // A full page, its reduced-resolution version, and a second page.
    void SetUp() override
    {
        ModuleTest::SetUp();
        if (HasFatalFailure()) return;
        TiffBuilder b;
        addImage(b, FULL, BASE_LENGTH, PAGE);
        addImage(b.directory(), SMALL, BASE_LENGTH + 1, REDUCED);
        addImage(b.directory(), FULL, BASE_LENGTH + 2, PAGE);
        file_ = b.build();
    }

    int32_t select(ReaderOver& r, uint32_t width, uint32_t key = tag::ImageWidth)
    {
        r.stream->clearCalls();
        return r->selectSubfile(key, &width);
    }
    uint32_t width(ReaderOver& r)
    {
        Slot slot;
        return r.info(tag::ImageWidth, slot) == 1 ? slot.integer() : 0;
    }
    // Only the hold and its release: nothing moved.
    static bool onlyHoldAndRelease(const MemoryStream& s)
    {
        return s.calls().size() == 2 && s.calls()[0].kind == StreamCall::Hold &&
               s.calls()[1].kind == StreamCall::Release;
    }
    int current(const ReaderOver& r) { return static_cast<int>(r.currentLength() - BASE_LENGTH); }

    std::vector<uint8_t> file_;
};

TEST_F(SelectSubfile, EntersAndLeavesReducedModeByWidth)
{
    ReaderOver r = openReader(file_);
    ASSERT_EQ(width(r), FULL);  // the full width the reduced mode compares with

    EXPECT_EQ(select(r, 0), 1);
    EXPECT_TRUE(bracketed(*r.stream));
    EXPECT_EQ(current(r), 1);

    // In reduced mode: 0 again succeeds in place, a width below the full one is refused.
    for (uint32_t w : {0u, 1u, FULL - 1}) {
        EXPECT_EQ(select(r, w), w == 0 ? 1 : 0) << w;
        EXPECT_TRUE(onlyHoldAndRelease(*r.stream)) << r.stream->callLog();
        EXPECT_EQ(current(r), 1);
    }
    // Asking the reduced image's width does not change the full width remembered.
    EXPECT_EQ(width(r), SMALL);
    EXPECT_EQ(select(r, SMALL * 2), 0);
    EXPECT_EQ(current(r), 1);

    // The full width (or more) returns to the first directory.
    EXPECT_EQ(select(r, FULL), 1);
    EXPECT_TRUE(bracketed(*r.stream));
    EXPECT_EQ(current(r), 0);

    // Out of reduced mode a non-zero width is refused, and the stream is released again.
    EXPECT_EQ(select(r, FULL), 0);
    EXPECT_TRUE(onlyHoldAndRelease(*r.stream)) << r.stream->callLog();
    EXPECT_EQ(current(r), 0);

    EXPECT_EQ(select(r, 0), 1);
    EXPECT_EQ(current(r), 1);
    EXPECT_EQ(select(r, UINT32_MAX), 1);
    EXPECT_EQ(current(r), 0);
}

TEST_F(SelectSubfile, FullWidthIsKnownOnlyFromAWidthQuery)
{
    // Without a width query the full width is 0, so any width leaves reduced mode.
    ReaderOver r = openReader(file_);
    EXPECT_EQ(select(r, 0), 1);
    EXPECT_EQ(current(r), 1);
    EXPECT_EQ(select(r, 1), 1);
    EXPECT_EQ(current(r), 0);
}

TEST_F(SelectSubfile, SearchStartsAtTheCurrentDirectory)
{
    ReaderOver r = openReader(file_);
    ASSERT_EQ(r->stepPages(1), 2);
    ASSERT_EQ(current(r), 2);
    // Nothing reduced from the second page on: back to the first directory, page 1.
    EXPECT_EQ(select(r, 0), 1);
    EXPECT_EQ(current(r), 0);
    EXPECT_EQ(r->stepPages(0), 1);
    // Not in reduced mode: a non-zero width is refused.
    EXPECT_EQ(select(r, FULL), 0);
    EXPECT_EQ(select(r, 0), 1);
    EXPECT_EQ(current(r), 1);
}

TEST_F(SelectSubfile, StepsFromTheReducedImageCountPagesOnly)
{
    ReaderOver r = openReader(file_);
    ASSERT_EQ(select(r, 0), 1);
    EXPECT_EQ(r->stepPages(1), 2);
    EXPECT_EQ(current(r), 2);
    EXPECT_EQ(r->stepPages(-1), 1);
    EXPECT_EQ(current(r), 0);
}

TEST_F(SelectSubfile, NoReducedImageReturnsToTheFirstOutsideReducedMode)
{
    ReaderOver r = openReader(chainFile({PAGE, PAGE}, ByteOrder::Little, -1, FULL));
    ASSERT_EQ(width(r), FULL);
    ASSERT_EQ(r->stepPages(1), 2);
    EXPECT_EQ(select(r, 0), 1);
    EXPECT_TRUE(bracketed(*r.stream));
    EXPECT_EQ(current(r), 0);
    EXPECT_EQ(r->stepPages(0), 1);
    // Still out of reduced mode: a non-zero width is refused.
    EXPECT_EQ(select(r, FULL), 0);
}

TEST_F(SelectSubfile, FirstPageCountLeavesReducedMode)
{
    ReaderOver r = openReader(file_);
    ASSERT_EQ(width(r), FULL);
    ASSERT_EQ(select(r, 0), 1);
    ASSERT_EQ(current(r), 1);
    ASSERT_EQ(width(r), SMALL);

    // The count walks the chain and makes the first directory current, as page 1: the reader
    // answers for the full page and is out of reduced mode.
    Slot count;
    ASSERT_EQ(r.info(QV_KEY_PAGE_COUNT, count), 1);
    EXPECT_EQ(count.integer(), 2u);
    EXPECT_EQ(current(r), 0);
    EXPECT_EQ(width(r), FULL);
    EXPECT_EQ(r->stepPages(0), 1);

    // So 0 searches for the reduced image again rather than succeeding in place.
    EXPECT_EQ(select(r, 0), 1);
    EXPECT_TRUE(bracketed(*r.stream));
    EXPECT_EQ(current(r), 1);
    EXPECT_EQ(width(r), SMALL);
    // A cached count neither walks nor moves: the reduced image stays current.
    r.stream->clearCalls();
    Slot again;
    ASSERT_EQ(r.info(QV_KEY_PAGE_COUNT, again), 1);
    EXPECT_EQ(again.integer(), 2u);
    EXPECT_TRUE(r.stream->calls().empty()) << r.stream->callLog();
    EXPECT_EQ(current(r), 1);
    // And leaving it by width works as ever.
    EXPECT_EQ(select(r, UINT32_MAX), 1);
    EXPECT_EQ(current(r), 0);
}

// A step that makes another directory current leaves reduced mode, as the count does: the
// reader answers for the page it stands on, and 0 searches for a reduced image again.
TEST_F(SelectSubfile, StepToAnotherPageLeavesReducedMode)
{
    TiffBuilder b;
    addImage(b, FULL, BASE_LENGTH, PAGE);
    addImage(b.directory(), SMALL, BASE_LENGTH + 1, REDUCED);
    addImage(b.directory(), FULL, BASE_LENGTH + 2, PAGE);
    addImage(b.directory(), SMALL, BASE_LENGTH + 3, REDUCED);  // the second page's
    ReaderOver r = openReader(b.build());
    ASSERT_EQ(width(r), FULL);
    ASSERT_EQ(select(r, 0), 1);
    ASSERT_EQ(current(r), 1);

    EXPECT_EQ(r->stepPages(1), 2);
    EXPECT_EQ(current(r), 2);
    EXPECT_EQ(width(r), FULL);
    EXPECT_EQ(select(r, 0), 1);
    EXPECT_TRUE(bracketed(*r.stream));
    EXPECT_EQ(current(r), 3);
    EXPECT_EQ(width(r), SMALL);
    // Back in reduced mode: the full width returns to the first directory.
    EXPECT_EQ(select(r, FULL), 1);
    EXPECT_EQ(current(r), 0);
}

// A step that moves nothing, because it fails, counts no page or finds no page to stand on,
// keeps reduced mode: the reduced image stays current and 0 succeeds in place.
TEST_F(SelectSubfile, StepThatMovesNothingKeepsReducedMode)
{
    ReaderOver r = openReader(chainFile({PAGE, REDUCED}, ByteOrder::Little, -1, FULL));
    ASSERT_EQ(width(r), FULL);
    ASSERT_EQ(select(r, 0), 1);
    ASSERT_EQ(current(r), 1);

    r.stream->setHoldResult(0);
    EXPECT_EQ(r->stepPages(1), 0);
    r.stream->setHoldResult(1);
    EXPECT_EQ(r->stepPages(0), 1);
    EXPECT_EQ(r->stepPages(1), 1);  // no page after the reduced image: it stays current
    EXPECT_EQ(current(r), 1);

    EXPECT_EQ(select(r, 0), 1);
    EXPECT_TRUE(onlyHoldAndRelease(*r.stream)) << r.stream->callLog();
    EXPECT_EQ(select(r, FULL - 1), 0);
    EXPECT_EQ(current(r), 1);
    EXPECT_EQ(select(r, FULL), 1);
    EXPECT_EQ(current(r), 0);
}

TEST_F(SelectSubfile, OnlyImageWidthIsAKeyAndOtherKeysTakeNoHold)
{
    ReaderOver r = openReader(file_);
    for (uint32_t key : {uint32_t{tag::ImageLength}, 0u, 255u, 0x10100u}) {
        EXPECT_EQ(select(r, 0, key), 0) << key;
        EXPECT_TRUE(r.stream->calls().empty()) << r.stream->callLog();
    }
    EXPECT_EQ(current(r), 0);
}

// ---- the stream cannot be held --------------------------------------------------------------

class HoldRefused : public SelectSubfile {
protected:
    // The operation ran with hold refused: one hold call and nothing else.
    static void expectOnlyTheHold(const MemoryStream& s)
    {
        ASSERT_EQ(s.calls().size(), 1u) << s.callLog();
        EXPECT_EQ(s.calls()[0].kind, StreamCall::Hold);
        EXPECT_EQ(s.calls()[0].result, 0);
    }
};

TEST_F(HoldRefused, StepPagesChangesNothing)
{
    ReaderOver r = openReader(file_);
    ASSERT_EQ(r->stepPages(1), 2);
    for (int32_t count : {1, -1, 0}) {
        r.stream->clearCalls();
        r.stream->setHoldResult(0);
        EXPECT_EQ(r->stepPages(count), 0) << count;
        expectOnlyTheHold(*r.stream);
        EXPECT_EQ(current(r), 2);
        r.stream->setHoldResult(1);
        EXPECT_EQ(r->stepPages(0), 2);  // the page number is kept
    }
}

TEST_F(HoldRefused, SelectSubfileChangesNothing)
{
    ReaderOver r = openReader(file_);
    ASSERT_EQ(width(r), FULL);
    r.stream->setHoldResult(0);
    EXPECT_EQ(select(r, 0), 0);
    expectOnlyTheHold(*r.stream);
    EXPECT_EQ(current(r), 0);

    r.stream->setHoldResult(1);
    ASSERT_EQ(select(r, 0), 1);  // reduced mode was not entered: the search runs now
    ASSERT_EQ(current(r), 1);
    r.stream->setHoldResult(0);
    EXPECT_EQ(select(r, FULL), 0);
    expectOnlyTheHold(*r.stream);
    EXPECT_EQ(current(r), 1);
    r.stream->setHoldResult(1);
    EXPECT_EQ(select(r, 1), 0);  // still in reduced mode
}

TEST_F(HoldRefused, PageCountIsNotCached)
{
    ReaderOver r = openReader(file_);
    ASSERT_EQ(r->stepPages(1), 2);
    r.stream->clearCalls();
    r.stream->setHoldResult(0);
    Slot slot;
    EXPECT_EQ(r.info(QV_KEY_PAGE_COUNT, slot), 1);
    EXPECT_EQ(slot.integer(), 0u);
    expectOnlyTheHold(*r.stream);
    EXPECT_EQ(current(r), 2);
    r.stream->setHoldResult(1);
    EXPECT_EQ(r->stepPages(0), 2);  // the failed count did not move to page 1

    r.stream->clearCalls();
    Slot again;
    EXPECT_EQ(r.info(QV_KEY_PAGE_COUNT, again), 1);
    EXPECT_EQ(again.integer(), 2u);
    EXPECT_GE(r.stream->count(StreamCall::Hold), 1u);
}

// ---- a reopened reader starts afresh --------------------------------------------------------

TEST_F(SelectSubfile, ReopenedReaderStartsAfresh)
{
    ReaderOver r = openReader(file_);
    ASSERT_EQ(width(r), FULL);
    ASSERT_EQ(select(r, 0), 1);  // reduced mode, full width 640
    ASSERT_EQ(r->stepPages(1), 2);
    Slot count;
    ASSERT_EQ(r.info(QV_KEY_PAGE_COUNT, count), 1);
    ASSERT_EQ(count.integer(), 2u);
    ASSERT_EQ(r->stepPages(1), 2);

    ASSERT_EQ(r->close(), 1);
    ASSERT_EQ(r->open(0), 1);
    EXPECT_EQ(current(r), 0);
    // Pages are numbered from 1 again: the next page is 2.
    EXPECT_EQ(r->stepPages(1), 2);
    EXPECT_EQ(current(r), 2);
    EXPECT_EQ(r->stepPages(-1), 1);
    EXPECT_EQ(current(r), 0);
    // Out of reduced mode: 0 searches for the reduced image rather than succeeding in place.
    EXPECT_EQ(select(r, 0), 1);
    EXPECT_EQ(current(r), 1);
    // The full width is forgotten: with none asked since, any width leaves reduced mode.
    EXPECT_EQ(select(r, 1), 1);
    EXPECT_EQ(current(r), 0);
    // The page count is computed afresh.
    r.stream->clearCalls();
    Slot recount;
    ASSERT_EQ(r.info(QV_KEY_PAGE_COUNT, recount), 1);
    EXPECT_EQ(recount.integer(), 2u);
    EXPECT_GE(r.stream->count(StreamCall::Hold), 1u);
}
