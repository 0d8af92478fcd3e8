// The storage behind a directory record: pieces that are aligned, apart and never move, a reset
// that keeps the memory (in one block) for the next directory, and sizes it cannot give.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tiff/record_storage.h"

namespace {

struct Piece {
    unsigned char* at;
    size_t size;
    unsigned char mark;
};

// Takes pieces of the given sizes, each filled with a mark of its own.
std::vector<Piece> takeAll(RecordStorage& storage, const std::vector<size_t>& sizes)
{
    std::vector<Piece> pieces;
    for (size_t size : sizes) {
        auto* at = static_cast<unsigned char*>(storageTake(storage, size));
        EXPECT_NE(at, nullptr) << size;
        if (at == nullptr) break;
        const auto mark = static_cast<unsigned char>(pieces.size() + 1);
        std::memset(at, mark, size);
        pieces.push_back({at, size, mark});
    }
    return pieces;
}

bool intact(const Piece& p)
{
    for (size_t i = 0; i < p.size; ++i)
        if (p.at[i] != p.mark) return false;
    return true;
}

// Sizes that outgrow a first block several times: small texts, a strip array, a large text.
const std::vector<size_t> SIZES = {13, 0, 1, 240, 4096, 7, 30000, 3, 100000, 8};

TEST(RecordStorage, PiecesAreAlignedApartAndStayWhereTheyAre)
{
    RecordStorage storage{};
    const std::vector<Piece> pieces = takeAll(storage, SIZES);
    ASSERT_EQ(pieces.size(), SIZES.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pieces[i].at) % 8, 0u) << i;
        EXPECT_TRUE(intact(pieces[i])) << "piece " << i << " was overwritten or moved";
        for (size_t j = 0; j < i; ++j) {
            const bool apart = pieces[i].at >= pieces[j].at + std::max<size_t>(pieces[j].size, 1) ||
                               pieces[j].at >= pieces[i].at + std::max<size_t>(pieces[i].size, 1);
            EXPECT_TRUE(apart) << "pieces " << j << " and " << i << " overlap";
        }
    }
    storageRelease(storage);
    EXPECT_EQ(storage.blocks, nullptr);
}

TEST(RecordStorage, AfterAResetTheSameDirectoryFitsInOneBlock)
{
    RecordStorage storage{};
    (void)takeAll(storage, SIZES);
    storageReset(storage);
    // One block now: the pieces follow one another from its start, 8-byte units each.
    const std::vector<Piece> again = takeAll(storage, SIZES);
    ASSERT_EQ(again.size(), SIZES.size());
    size_t offset = 0;
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].at, again[0].at + offset) << "piece " << i << " is in another block";
        offset += std::max<size_t>(8, (SIZES[i] + 7) / 8 * 8);
    }
    for (const Piece& p : again) EXPECT_TRUE(intact(p));
    // And again: the same memory, nothing allocated.
    storageReset(storage);
    const std::vector<Piece> third = takeAll(storage, SIZES);
    ASSERT_FALSE(third.empty());
    EXPECT_EQ(third[0].at, again[0].at);
    EXPECT_EQ(third.back().at, again.back().at);
    storageRelease(storage);
}

TEST(RecordStorage, SizesBeyondTheAddressSpaceAreRefused)
{
    RecordStorage storage{};
    const std::vector<Piece> before = takeAll(storage, {100});
    EXPECT_EQ(storageTake(storage, UINT64_MAX), nullptr);
    EXPECT_EQ(storageTake(storage, uint64_t{SIZE_MAX}), nullptr);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_TRUE(intact(before[0]));
    EXPECT_NE(storageTake(storage, 16), nullptr) << "the storage stays usable";
    storageRelease(storage);
}

}  // namespace
