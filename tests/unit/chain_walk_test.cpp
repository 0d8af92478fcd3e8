// The directory chain's memory: setDirectory goes straight to directories whose place is
// known and walks on only from the last one known, with exactly the results of a walk from
// the first directory; the chain bound's membership test agrees with a plain scan.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/memory_stream.h"
#include "support/tiff_builder.h"
#include "tiff/tiff.h"

namespace {

// ---------------------------------------------------------------------------------------
// The offset index.

TEST(ChainIndex, AgreesWithAScanOfTheKnownDirectories)
{
    std::mt19937 random(7);
    TiffChain chain{};
    std::vector<uint32_t> offsets;
    // Offsets that collide in few bits (multiples of 4096) and scattered ones, through
    // several growths of the index.
    for (uint32_t k = 0; k < 5000; ++k) {
        const uint32_t offset = k % 2 == 0 ? (k + 1) * 4096u : random() | 1u;
        if (std::find(offsets.begin(), offsets.end(), offset) != offsets.end()) continue;
        ASSERT_TRUE(chainRecord(chain, static_cast<uint32_t>(offsets.size()), offset));
        offsets.push_back(offset);
    }
    const auto n = static_cast<uint32_t>(offsets.size());
    ASSERT_EQ(chain.count, n);
    for (int q = 0; q < 20000; ++q) {
        // Half the questions about known offsets, half about others.
        const uint32_t offset = q % 2 == 0 ? offsets[random() % n] : random();
        const uint32_t before = random() % (n + 2);
        const bool scanned = std::find(offsets.begin(), offsets.begin() + std::min(before, n),
                                       offset) != offsets.begin() + std::min(before, n);
        ASSERT_EQ(chainHasEarlier(chain, before, offset), scanned)
            << offset << " before " << before;
    }
    chainRelease(chain);
    EXPECT_EQ(chain.count, 0u);
    EXPECT_FALSE(chainHasEarlier(chain, 1, offsets[0]));
}

TEST(ChainIndex, RecordsOnlyTheNextUnknownDirectoryAndChecksKnownOnes)
{
    TiffChain chain{};
    EXPECT_FALSE(chainRecord(chain, 1, 100));  // directory 0 is not known yet
    ASSERT_TRUE(chainRecord(chain, 0, 100));
    EXPECT_TRUE(chainRecord(chain, 0, 100));
    EXPECT_FALSE(chainRecord(chain, 0, 200));  // the file changed under the handle
    EXPECT_EQ(chainKnownHops(chain), 0u);

    EXPECT_TRUE(chainRecordNext(chain, 0, 300));
    EXPECT_EQ(chain.count, 2u);
    EXPECT_EQ(chainKnownHops(chain), 1u);
    EXPECT_FALSE(chainRecordNext(chain, 5, 400));  // directory 5 is not known
    EXPECT_FALSE(chainRecordNext(chain, 0, 0));    // directory 0 was seen to name directory 1
    EXPECT_FALSE(chain.ended);

    EXPECT_TRUE(chainRecordNext(chain, 1, 0));  // directory 1 ends the chain
    EXPECT_TRUE(chain.ended);
    EXPECT_EQ(chainKnownHops(chain), 2u);
    EXPECT_TRUE(chainHasEarlier(chain, 2, 300));
    EXPECT_FALSE(chainHasEarlier(chain, 1, 300));
    chainRelease(chain);
    EXPECT_FALSE(chain.ended);
}

// ---------------------------------------------------------------------------------------
// The remembered walk against a walk from the first directory.

enum class Kind {
    Good,          // a small stripped image
    Broken,        // header and next offset readable, entries refused (SamplesPerPixel 5)
    NoDimensions,  // header readable, no ImageWidth or ImageLength
};

enum class End {
    Zero,             // next offset 0
    CycleTo,          // the last names directory `target`
    Beyond,           // the last names an offset beyond the stream
    NextUnreadable,   // reads end right before the last's next offset
    CountUnreadable,  // reads end inside the entry count of directory `target`
    EntriesCut,       // reads end inside the entries of directory `target`
};

struct Shape {
    std::string name;
    std::vector<Kind> kinds;
    End end;
    size_t target = 0;
};

void PrintTo(const Shape& s, std::ostream* out) { *out << s.name; }

std::vector<uint8_t> block(size_t size) { return std::vector<uint8_t>(size, 0x3C); }

// The file of a shape, and where its reads end (UINT32_MAX: nowhere).
struct Built {
    std::vector<uint8_t> bytes;
    uint32_t readsEnd = UINT32_MAX;
};

Built buildShape(const Shape& s, ByteOrder order)
{
    TiffBuilder b(order);
    for (size_t k = 0; k < s.kinds.size(); ++k) {
        if (k > 0) b.directory();
        const auto width = static_cast<uint16_t>(8 * (k + 1));
        if (s.kinds[k] != Kind::NoDimensions)
            b.shorts(tag::ImageWidth, {width}).shorts(tag::ImageLength, {2});
        b.shorts(tag::BitsPerSample, {8});
        if (s.kinds[k] == Kind::Broken) b.shorts(tag::SamplesPerPixel, {5});
        b.strips({block(size_t{width} * 2)});
        if (k + 1 == s.kinds.size()) {
            if (s.end == End::CycleTo) b.nextDirectory(s.target);
            if (s.end == End::Beyond) b.nextOffset(0x00F00000);
        }
    }
    Built built{b.build()};
    // Each directory built here has 5 entries, or 4 without dimensions and 6 when broken.
    auto entriesOf = [&](size_t k) {
        return s.kinds[k] == Kind::NoDimensions ? 4u : s.kinds[k] == Kind::Broken ? 6u : 5u;
    };
    const size_t last = s.kinds.size() - 1;
    switch (s.end) {
    case End::NextUnreadable:
        built.readsEnd = b.directoryOffset(last) + 2 + 12 * entriesOf(last);
        break;
    case End::CountUnreadable: built.readsEnd = b.directoryOffset(s.target) + 1; break;
    case End::EntriesCut: built.readsEnd = b.directoryOffset(s.target) + 2 + 7; break;
    default: break;
    }
    return built;
}

// What a caller can see of a handle: the chain position and the current directory's record.
std::string stateOf(const TiffFile* tif)
{
    const TiffDirectory& d = tif->dir;
    std::ostringstream o;
    o << "curDir " << tif->curDir << " dirOffset " << tif->dirOffset << " nextDirOffset "
      << tif->nextDirOffset << " flags " << tif->flags << " width " << d.imageWidth << " length "
      << d.imageLength << " samples " << d.samplesPerPixel << " nStrips " << d.nStrips
      << " rowSize " << tif->scanlineSizeCache << " offsets";
    if (d.stripOffset != nullptr)
        for (uint32_t i = 0; i < d.nStrips; ++i) o << ' ' << d.stripOffset[i];
    return o.str();
}

// Two handles over the same bytes, driven alike. The plain one's setDirectory starts every
// walk from the first directory: its chain is emptied before the call, so the walk knows only
// what it finds itself (the chain bound included), and what it knew before is put back after
// the call, where readDirectory relies on it.
struct Pair {
    Pair(const Built& built) : remembering(built.bytes), plain(built.bytes)
    {
        remembering.endReadsAt(built.readsEnd);
        plain.endReadsAt(built.readsEnd);
        a = openTiff(&remembering);
        b = openTiff(&plain);
    }
    ~Pair()
    {
        closeTiff(a);
        closeTiff(b);
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    // Returns the log line of the step; fails the test when the handles differ.
    std::string setDirectoryBoth(int32_t n)
    {
        const int ra = setDirectory(a, n);
        TiffChain& chain = b->chain;
        const std::vector<uint32_t> known(chain.offsets, chain.offsets + chain.count);
        const bool ended = chain.ended;
        chainRelease(chain);
        const int rb = setDirectory(b, n);
        for (uint32_t k = 0; k < known.size(); ++k)
            EXPECT_TRUE(chainRecord(chain, k, known[k])) << "directory " << k << " moved";
        if (chain.count == known.size()) chain.ended = chain.ended || ended;
        return compare("setDirectory(" + std::to_string(n) + ")", ra, rb);
    }
    std::string readDirectoryBoth()
    {
        const int ra = readDirectory(a);
        const int rb = readDirectory(b);
        return compare("readDirectory", ra, rb);
    }
    std::string compare(const std::string& what, int ra, int rb)
    {
        const std::string sa = stateOf(a), sb = stateOf(b);
        EXPECT_EQ(ra, rb) << what;
        EXPECT_EQ(sa, sb) << what;
        return what + " -> " + std::to_string(ra) + ": " + sa + "\n";
    }

    MemoryStream remembering, plain;
    TiffFile* a = nullptr;
    TiffFile* b = nullptr;
};

// Steps a host takes (forward and back by one, to the first, well beyond the end) mixed with
// jumps anywhere and plain readDirectory calls.
void drive(Pair& p, size_t directories, uint32_t seed, int steps)
{
    std::mt19937 random(seed);
    const int32_t top = static_cast<int32_t>(directories) + 3;
    std::string log;
    for (int i = 0; i < steps && !::testing::Test::HasFailure(); ++i) {
        const int32_t cur = currentDirectory(p.a);
        switch (random() % 6) {
        case 0:
        case 1: log += p.setDirectoryBoth(cur + 1); break;
        case 2: log += p.setDirectoryBoth(cur - 1); break;
        case 3: log += p.setDirectoryBoth(static_cast<int32_t>(random() % (top + 3)) - 2); break;
        case 4: log += p.setDirectoryBoth(random() % 2 == 0 ? 0 : top + 20); break;
        default: log += p.readDirectoryBoth(); break;
        }
        if (::testing::Test::HasFailure()) ADD_FAILURE() << "steps so far:\n" << log;
    }
}

using K = Kind;
const Shape kShapes[] = {
    {"FiveGood", {K::Good, K::Good, K::Good, K::Good, K::Good}, End::Zero},
    {"One", {K::Good}, End::Zero},
    {"SelfCycle", {K::Good}, End::CycleTo, 0},
    {"CycleToFirst", {K::Good, K::Good, K::Good, K::Good}, End::CycleTo, 0},
    {"CycleToMiddle", {K::Good, K::Good, K::Good, K::Good, K::Good}, End::CycleTo, 2},
    {"LastNamesItself", {K::Good, K::Good, K::Good}, End::CycleTo, 2},
    {"BrokenInTheMiddle", {K::Good, K::Broken, K::Good, K::NoDimensions, K::Good}, End::Zero},
    {"BrokenLast", {K::Good, K::Good, K::Broken}, End::Zero},
    {"BrokenThenCycle", {K::Good, K::Broken, K::Good}, End::CycleTo, 1},
    {"NextBeyondTheStream", {K::Good, K::Good, K::Good}, End::Beyond},
    {"NextUnreadable", {K::Good, K::Good, K::Good, K::Good}, End::NextUnreadable},
    {"BrokenWithNextUnreadable", {K::Good, K::Good, K::Broken}, End::NextUnreadable},
    {"CountUnreadable", {K::Good, K::Good, K::Good, K::Good}, End::CountUnreadable, 2},
    {"EntriesCut", {K::Good, K::Good, K::Good}, End::EntriesCut, 1},
    {"LastEntriesCut", {K::Good, K::Good, K::Good}, End::EntriesCut, 2},
};

class RememberedWalk : public ::testing::TestWithParam<std::tuple<ByteOrder, Shape>> {};
INSTANTIATE_TEST_SUITE_P(, RememberedWalk,
                         ::testing::Combine(::testing::Values(ByteOrder::Little, ByteOrder::Big),
                                            ::testing::ValuesIn(kShapes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == ByteOrder::Little
                                                    ? "LittleEndian_"
                                                    : "BigEndian_") +
                                    std::get<1>(info.param).name;
                         });

TEST_P(RememberedWalk, GivesTheResultsOfAWalkFromTheFirst)
{
    const auto& [order, shape] = GetParam();
    const Built built = buildShape(shape, order);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        Pair p(built);
        ASSERT_NE(p.a, nullptr);
        ASSERT_NE(p.b, nullptr);
        drive(p, shape.kinds.size(), seed, 60);
        if (HasFailure()) return;
    }
}

// Chains of random length and make-up, ends and faults.
TEST(RememberedWalkRandom, GivesTheResultsOfAWalkFromTheFirst)
{
    std::mt19937 random(2024);
    const Kind kinds[] = {K::Good, K::Good, K::Good, K::Broken, K::NoDimensions};
    for (int file = 0; file < 300; ++file) {
        Shape s;
        const size_t n = 1 + random() % 12;
        s.kinds.push_back(K::Good);  // the file must open
        while (s.kinds.size() < n) s.kinds.push_back(kinds[random() % 5]);
        s.end = static_cast<End>(random() % 6);
        s.target = random() % n;
        if ((s.end == End::CountUnreadable || s.end == End::EntriesCut) && s.target == 0)
            s.target = n - 1;
        if ((s.end == End::CountUnreadable || s.end == End::EntriesCut) && n == 1)
            s.end = End::Zero;
        const ByteOrder order = random() % 2 == 0 ? ByteOrder::Little : ByteOrder::Big;
        SCOPED_TRACE("file " + std::to_string(file) + ", " + std::to_string(n) +
                     " directories, end " + std::to_string(static_cast<int>(s.end)) + " target " +
                     std::to_string(s.target));
        Pair p(buildShape(s, order));
        ASSERT_NE(p.a, nullptr);
        drive(p, n, static_cast<uint32_t>(file), 80);
        if (HasFailure()) return;
    }
}

// ---------------------------------------------------------------------------------------
// What the memory saves: hops (a relative seek over the entries each) are never repeated.

std::vector<uint8_t> chainOf(size_t count, ByteOrder order)
{
    TiffBuilder b(order);
    for (size_t k = 0; k < count; ++k) {
        if (k > 0) b.directory();
        b.shorts(tag::ImageWidth, {4})
            .shorts(tag::ImageLength, {1})
            .shorts(tag::BitsPerSample, {8});
        b.strips({block(4)});
    }
    return b.build();
}

size_t hops(const MemoryStream& s)
{
    size_t n = 0;
    for (const StreamCall& c : s.calls())
        if (c.kind == StreamCall::Seek && c.second == 1) ++n;
    return n;
}

class ChainHops : public ::testing::TestWithParam<ByteOrder> {};
INSTANTIATE_TEST_SUITE_P(, ChainHops, ::testing::Values(ByteOrder::Little, ByteOrder::Big),
                         [](const auto& info) {
                             return info.param == ByteOrder::Little ? "LittleEndian" : "BigEndian";
                         });

TEST_P(ChainHops, SteppingThroughTheChainWalksNothing)
{
    constexpr int32_t n = 200;
    MemoryStream s(chainOf(n, GetParam()));
    TiffFile* tif = openTiff(&s);
    ASSERT_NE(tif, nullptr);
    // Each directory read names the next one: stepping forward needs no hop at all.
    for (int32_t k = 1; k < n; ++k) ASSERT_EQ(setDirectory(tif, k), 1);
    EXPECT_EQ(setDirectory(tif, n), 0);
    EXPECT_EQ(currentDirectory(tif), n - 1);
    // Back, to the first, to the last and beyond: all known.
    for (int32_t k : {n - 2, 0, n - 1, 7}) ASSERT_EQ(setDirectory(tif, k), 1);
    EXPECT_EQ(setDirectory(tif, n + 50), 0);
    EXPECT_EQ(hops(s), 0u) << s.callLog();
    closeTiff(tif);
}

TEST_P(ChainHops, AJumpAheadWalksFromTheLastKnownDirectoryOnce)
{
    constexpr int32_t n = 50;
    MemoryStream s(chainOf(n, GetParam()));
    TiffFile* tif = openTiff(&s);
    ASSERT_NE(tif, nullptr);
    // Directory 0 read names directory 1; the walk to 30 hops over 1 to 29.
    ASSERT_EQ(setDirectory(tif, 30), 1);
    EXPECT_EQ(hops(s), 29u);
    s.clearCalls();
    // Directory 30 names 31; 40 is reached by hopping over 31 to 39.
    ASSERT_EQ(setDirectory(tif, 40), 1);
    EXPECT_EQ(hops(s), 9u);
    s.clearCalls();
    for (int32_t k : {0, 17, 39, 41}) ASSERT_EQ(setDirectory(tif, k), 1);
    EXPECT_EQ(hops(s), 0u);
    // Beyond the end: the hops over 42 to 49 are made once, the end is remembered.
    EXPECT_EQ(setDirectory(tif, n + 10), 0);
    EXPECT_EQ(currentDirectory(tif), n - 1);
    EXPECT_EQ(hops(s), 8u);
    s.clearCalls();
    EXPECT_EQ(setDirectory(tif, n + 10), 0);
    EXPECT_EQ(currentDirectory(tif), n - 1);
    EXPECT_EQ(s.calls().size(), 0u) << s.callLog();
    closeTiff(tif);
}

}  // namespace
