/*
 * Collects TIFF directories as lists of already encoded entries plus data blocks, and turns them
 * into a file image in two passes. The entry methods encode values at once in the chosen byte
 * order and append to the last directory, so the order of calls decides where an entry lands.
 * Offsets stay open until build(), whose first pass assigns every position and whose second writes
 * bytes to match. Both passes must agree on sizes, padding and order, or the stored offsets point
 * at the wrong bytes. The offset queries read what the latest build() left behind and throw
 * std::out_of_range before one has run.
 */
#include "tiff_builder.h"

#include <stdexcept>

namespace {

// Field type codes as TIFF defines them; a RATIONAL is two LONGs, so 8 bytes a value.
constexpr uint16_t BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5;

}  // namespace

// Starting with one directory keeps dirs_ from being empty, which dirs_.back() and dirOffsets_[0]
// rely on.
TiffBuilder::TiffBuilder(ByteOrder order) : order_(order) { dirs_.emplace_back(); }

TiffBuilder& TiffBuilder::directory()
{
    dirs_.emplace_back();
    return *this;
}

void TiffBuilder::put16(std::vector<uint8_t>& out, uint16_t v) const
{
    if (order_ == ByteOrder::Little) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    } else {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    }
}

// The halves are ordered here and the bytes within each by put16, so 0x01020304 becomes 04 03 02
// 01 in little-endian and 01 02 03 04 in big-endian.
void TiffBuilder::put32(std::vector<uint8_t>& out, uint32_t v) const
{
    if (order_ == ByteOrder::Little) {
        put16(out, static_cast<uint16_t>(v));
        put16(out, static_cast<uint16_t>(v >> 16));
    } else {
        put16(out, static_cast<uint16_t>(v >> 16));
        put16(out, static_cast<uint16_t>(v));
    }
}

// Count is stored as given and not checked against valueBytes. Placement follows the byte size
// alone: count 1000 with 2 bytes still stays in the entry.
TiffBuilder& TiffBuilder::entryBytes(uint16_t tag, uint16_t type, uint32_t count,
                                     const std::vector<uint8_t>& valueBytes)
{
    dirs_.back().entries.push_back(Entry{tag, type, count, valueBytes, std::nullopt, 0});
    return *this;
}

TiffBuilder& TiffBuilder::bytes(uint16_t tag, const std::vector<uint8_t>& values)
{
    return entryBytes(tag, BYTE, static_cast<uint32_t>(values.size()), values);
}

TiffBuilder& TiffBuilder::shorts(uint16_t tag, const std::vector<uint16_t>& values)
{
    std::vector<uint8_t> encoded;
    for (uint16_t v : values) put16(encoded, v);
    return entryBytes(tag, SHORT, static_cast<uint32_t>(values.size()), encoded);
}

TiffBuilder& TiffBuilder::longs(uint16_t tag, const std::vector<uint32_t>& values)
{
    std::vector<uint8_t> encoded;
    for (uint32_t v : values) put32(encoded, v);
    return entryBytes(tag, LONG, static_cast<uint32_t>(values.size()), encoded);
}

TiffBuilder& TiffBuilder::rationals(uint16_t tag,
                                    const std::vector<std::pair<uint32_t, uint32_t>>& values)
{
    std::vector<uint8_t> encoded;
    for (const auto& [numerator, denominator] : values) {
        put32(encoded, numerator);
        put32(encoded, denominator);
    }
    return entryBytes(tag, RATIONAL, static_cast<uint32_t>(values.size()), encoded);
}

// An empty text still has count 1, the NUL alone. Up to 3 characters fit in the entry; a fourth
// makes 5 bytes and moves the text out of line.
TiffBuilder& TiffBuilder::text(uint16_t tag, const std::string& value)
{
    std::vector<uint8_t> encoded(value.begin(), value.end());
    encoded.push_back(0);
    return entryBytes(tag, ASCII, static_cast<uint32_t>(encoded.size()), encoded);
}

TiffBuilder& TiffBuilder::rawEntry(uint16_t tag, uint16_t type, uint32_t count,
                                   std::array<uint8_t, 4> field)
{
    dirs_.back().entries.push_back(Entry{tag, type, count, {}, field, 0});
    return *this;
}

// Encodes the number first, since the array overload copies its bytes untouched.
TiffBuilder& TiffBuilder::rawEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t field)
{
    std::vector<uint8_t> encoded;
    put32(encoded, field);
    return rawEntry(tag, type, count, {encoded[0], encoded[1], encoded[2], encoded[3]});
}

TiffBuilder& TiffBuilder::addBlocks(uint16_t offsetsTag, uint16_t countsTag,
                                    const std::vector<std::vector<uint8_t>>& blocks,
                                    bool withCounts)
{
    Directory& d = dirs_.back();
    d.blocks = blocks;
    const auto n = static_cast<uint32_t>(blocks.size());
    // The zero bytes only hold the place of the offsets, which build() fills in once the blocks
    // have positions. The final 1 marks the entry for that.
    d.entries.push_back(Entry{offsetsTag, LONG, n, std::vector<uint8_t>(4 * n), std::nullopt, 1});
    if (withCounts) {
        std::vector<uint32_t> counts;
        for (const auto& block : blocks) counts.push_back(static_cast<uint32_t>(block.size()));
        longs(countsTag, counts);
    }
    return *this;
}

TiffBuilder& TiffBuilder::strips(const std::vector<std::vector<uint8_t>>& blocks, bool withCounts)
{
    // StripOffsets and StripByteCounts.
    return addBlocks(273, 279, blocks, withCounts);
}

TiffBuilder& TiffBuilder::tiles(const std::vector<std::vector<uint8_t>>& blocks, bool withCounts)
{
    // TileOffsets and TileByteCounts.
    return addBlocks(324, 325, blocks, withCounts);
}

// Clears the directory index, as nextDirectory clears the literal, so the later call of the two
// wins.
TiffBuilder& TiffBuilder::nextOffset(uint32_t offset)
{
    dirs_.back().next = offset;
    dirs_.back().nextIndex.reset();
    return *this;
}

// Keeps the index, not an offset, because the target may not be placed yet. An index with no
// directory makes build() throw, unless the next offset is omitted.
TiffBuilder& TiffBuilder::nextDirectory(size_t index)
{
    dirs_.back().nextIndex = index;
    dirs_.back().next.reset();
    return *this;
}

TiffBuilder& TiffBuilder::omitNextOffset()
{
    dirs_.back().omitNext = true;
    return *this;
}

TiffBuilder& TiffBuilder::version(uint16_t value)
{
    version_ = value;
    return *this;
}

TiffBuilder& TiffBuilder::firstOffset(uint32_t offset)
{
    firstOffset_ = offset;
    return *this;
}

std::vector<uint8_t> TiffBuilder::build() const
{
    // First the offsets: each directory, then its out-of-line values; then the blocks.
    dirOffsets_.assign(dirs_.size(), 0);
    blockOffsets_.assign(dirs_.size(), {});
    std::vector<std::vector<uint32_t>> valueOffsets(dirs_.size());
    // Positions start after the 8-byte header. With four entries, two of them LONG arrays for two
    // strips, directory 0 takes 8 to 61 (2 + 48 + 4 bytes), the arrays go to 62 and 70, and the
    // first strip to 78.
    uint64_t at = 8;
    for (size_t k = 0; k < dirs_.size(); ++k) {
        const Directory& d = dirs_[k];
        dirOffsets_[k] = static_cast<uint32_t>(at);
        at += 2 + 12 * d.entries.size() + (d.omitNext ? 0 : 4);
        for (const Entry& e : d.entries) {
            const uint64_t size = e.blocks ? 4 * uint64_t{e.count} : e.value.size();
            // A literal field never goes out of line, whatever its count. Zero can mean "in the
            // entry" because real positions start at 8.
            if (e.field || size <= 4) {
                valueOffsets[k].push_back(0);
                continue;
            }
            at += at & 1;
            valueOffsets[k].push_back(static_cast<uint32_t>(at));
            at += size;
        }
    }
    // Blocks follow one another without padding, so one may start at an odd offset.
    for (size_t k = 0; k < dirs_.size(); ++k) {
        for (const auto& block : dirs_[k].blocks) {
            blockOffsets_[k].push_back(static_cast<uint32_t>(at));
            at += block.size();
        }
    }
    // The position only grows, so this one check covers every offset narrowed to 32 bits above.
    if (at > UINT32_MAX) throw std::length_error("test file beyond 4 GiB");

    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(at));
    const uint8_t mark = order_ == ByteOrder::Little ? 'I' : 'M';
    out.push_back(mark);
    out.push_back(mark);
    put16(out, version_);
    put32(out, firstOffset_ ? *firstOffset_ : dirOffsets_[0]);

    for (size_t k = 0; k < dirs_.size(); ++k) {
        const Directory& d = dirs_[k];
        std::vector<std::vector<uint8_t>> values;
        for (const Entry& e : d.entries) {
            std::vector<uint8_t> v = e.value;
            // A single block gives 4 bytes, so its offset sits in the entry itself.
            if (e.blocks) {
                v.clear();
                for (uint32_t offset : blockOffsets_[k]) put32(v, offset);
            }
            values.push_back(v);
        }
        put16(out, static_cast<uint16_t>(d.entries.size()));
        for (size_t i = 0; i < d.entries.size(); ++i) {
            const Entry& e = d.entries[i];
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            if (e.field) {
                out.insert(out.end(), e.field->begin(), e.field->end());
            } else if (values[i].size() <= 4) {
                std::vector<uint8_t> field = values[i];
                // Zeros go after the value in both byte orders: a big-endian SHORT 5 becomes 00 05
                // 00 00.
                field.resize(4, 0);  // left-justified
                out.insert(out.end(), field.begin(), field.end());
            } else {
                put32(out, valueOffsets[k][i]);
            }
        }
        if (!d.omitNext) {
            // By now all directories have offsets, so an index may point forward, back or at its
            // own directory.
            uint32_t next = k + 1 < dirs_.size() ? dirOffsets_[k + 1] : 0;
            if (d.next) next = *d.next;
            if (d.nextIndex) next = dirOffsets_.at(*d.nextIndex);
            put32(out, next);
        }
        for (size_t i = 0; i < d.entries.size(); ++i) {
            if (valueOffsets[k][i] == 0) continue;
            // Mirrors the even alignment of the first pass; without it, values after an odd-sized
            // one would sit a byte before their recorded offset.
            if (out.size() & 1) out.push_back(0);
            out.insert(out.end(), values[i].begin(), values[i].end());
        }
    }
    for (size_t k = 0; k < dirs_.size(); ++k)
        for (const auto& block : dirs_[k].blocks) out.insert(out.end(), block.begin(), block.end());
    return out;
}

uint32_t TiffBuilder::directoryOffset(size_t index) const { return dirOffsets_.at(index); }

uint32_t TiffBuilder::blockOffset(size_t directory, size_t block) const
{
    return blockOffsets_.at(directory).at(block);
}
