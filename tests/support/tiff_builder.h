// A byte-level TIFF builder for tests: either byte order, any tag, type and count, values in
// the entry or out of line, several directories with any next offsets (cycles included), and
// strip or tile data placed in the file with the offsets filled in.
//
//   TiffBuilder b(ByteOrder::Big);
//   b.shorts(tag::ImageWidth, {20}).shorts(tag::ImageLength, {30}).strips({rows});
//   b.directory().longs(tag::ImageWidth, {5}) ...;   // a second directory
//   std::vector<uint8_t> file = b.build();
//
// Layout of build(): the 8-byte header, then for each directory in order its entry count,
// entries and next offset, followed by its out-of-line values (each at an even offset), then
// all strip and tile data, in the order given. Entries stay in the order they were added.
#ifndef TESTS_TIFF_BUILDER_H
#define TESTS_TIFF_BUILDER_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class ByteOrder { Little, Big };

class TiffBuilder {
public:
    explicit TiffBuilder(ByteOrder order = ByteOrder::Little);

    // Starts a new directory; later entries go into it. The first directory is started by
    // the constructor.
    TiffBuilder& directory();

    // Entries with their values encoded in the file's byte order; count is the number of
    // values. Values that take more than 4 bytes go out of line.
    TiffBuilder& bytes(uint16_t tag, const std::vector<uint8_t>& values);
    TiffBuilder& shorts(uint16_t tag, const std::vector<uint16_t>& values);
    TiffBuilder& longs(uint16_t tag, const std::vector<uint32_t>& values);
    TiffBuilder& rationals(uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>>& values);
    // ASCII: the text's bytes and a terminating NUL (count = size + 1).
    TiffBuilder& text(uint16_t tag, const std::string& value);
    // Any type and count, the value bytes given exactly (in file order). When they take more
    // than 4 bytes they go out of line; otherwise they are padded to the 4-byte field.
    TiffBuilder& entryBytes(uint16_t tag, uint16_t type, uint32_t count,
                            const std::vector<uint8_t>& valueBytes);
    // An entry whose 4-byte value field is given exactly, as bytes in file order: the
    // field is written unchanged, whatever count and type say (offsets beyond the end of
    // the file, left-justified values, and so on).
    TiffBuilder& rawEntry(uint16_t tag, uint16_t type, uint32_t count,
                          std::array<uint8_t, 4> field);
    // As rawEntry, with the field a 32-bit number written in the file's byte order.
    TiffBuilder& rawEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t field);

    // Image data of the current directory, placed after all directories. Adds the offsets
    // entry (LONG) and, unless withCounts is false, the byte-count entry (LONG) with the
    // sizes of the blocks given.
    TiffBuilder& strips(const std::vector<std::vector<uint8_t>>& blocks, bool withCounts = true);
    TiffBuilder& tiles(const std::vector<std::vector<uint8_t>>& blocks, bool withCounts = true);

    // Next-directory offset of the current directory: by default the next directory built,
    // 0 for the last. nextOffset gives a literal value; nextDirectory(k) points at directory k
    // (an earlier one makes a cycle).
    TiffBuilder& nextOffset(uint32_t offset);
    TiffBuilder& nextDirectory(size_t index);
    // Leaves out the 4 bytes of the current directory's next offset (the file may end there).
    TiffBuilder& omitNextOffset();

    // Header overrides: version (default 42) and first directory offset (default: directory 0).
    TiffBuilder& version(uint16_t value);
    TiffBuilder& firstOffset(uint32_t offset);

    std::vector<uint8_t> build() const;

    // After build(): file offsets of directory k and of block j of directory k.
    uint32_t directoryOffset(size_t index) const;
    uint32_t blockOffset(size_t directory, size_t block) const;

private:
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> value;  // encoded values, for out-of-line or padded use
        std::optional<std::array<uint8_t, 4>> field;  // a literal field
        int blocks = 0;                               // 1: offsets of the directory's blocks
    };
    struct Directory {
        std::vector<Entry> entries;
        std::vector<std::vector<uint8_t>> blocks;
        std::optional<uint32_t> next;
        std::optional<size_t> nextIndex;
        bool omitNext = false;
    };

    void put16(std::vector<uint8_t>& out, uint16_t v) const;
    void put32(std::vector<uint8_t>& out, uint32_t v) const;
    TiffBuilder& addBlocks(uint16_t offsetsTag, uint16_t countsTag,
                           const std::vector<std::vector<uint8_t>>& blocks, bool withCounts);

    ByteOrder order_;
    std::vector<Directory> dirs_;
    uint16_t version_ = 42;
    std::optional<uint32_t> firstOffset_;
    mutable std::vector<uint32_t> dirOffsets_;
    mutable std::vector<std::vector<uint32_t>> blockOffsets_;
};

#endif
