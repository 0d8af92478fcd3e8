#include "directory_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "byte_order.h"
#include "directory.h"
#include "entry_reader.h"
#include "field_rows.h"
#include "field_store.h"
#include "geometry.h"
#include "record_storage.h"
#include "sizes.h"
#include "stream_io.h"
#include "tag_table.h"
#include "tags.h"

namespace {

// The entries of one directory while it is being read, and for each the index of its tag's
// field row (set by the first pass; meaningless for a dropped entry).
struct EntryList {
    DirEntry* entries;
    uint8_t* rows;
    uint16_t count;
};

// Directories of up to this many entries are read into a buffer on the stack, larger ones into
// the record's storage.
constexpr uint16_t ENTRIES_ON_STACK = 64;

// storeEntry for all but a single integer.
int storeOtherEntry(EntrySource& src, const DirEntry& e, const FieldRow& row)
{
    TiffFile* tif = src.tif;
    if (e.count <= 1) {
        if (!hasCount(e, 1)) return 0;
        switch (e.type) {
        case BYTE:
        case SHORT:
        case LONG: return setIntegerFieldOfRow(tif, row, inEntryValue(tif, e));
        case RATIONAL: return setRealFieldOfRow(tif, row, readEntryRational(src, e));
        default: break;  // ASCII: below
        }
    }
    if (e.type != ASCII) return 0;
    // The text ends at its first NUL, and never beyond the entry's count.
    if (!entryDataReadable(src, e)) return 0;
    auto* text = static_cast<char*>(storageTake(tif->dirStorage, uint64_t{e.count} + 1));
    // Without memory for it the text is left out, as a copy that cannot be made is.
    if (text == nullptr) return adoptTextOfRow(tif, row, nullptr);
    if (!readEntryText(src, e, text)) return 0;
    text[e.count] = '\0';
    return adoptTextOfRow(tif, row, text);
}

// Stores the single value, or the text, of an entry through its tag's row. A single integer,
// most entries of a directory, is stored here, the rest by storeOtherEntry.
inline int storeEntry(EntrySource& src, const DirEntry& e, const FieldRow& row)
{
    if (e.count == 1 && (e.type == BYTE || e.type == SHORT || e.type == LONG))
        return setIntegerFieldOfRow(src.tif, row, inEntryValue(src.tif, e));
    return storeOtherEntry(src, e, row);
}

// One value per sample, all the same (TIFF 6.0 allows them to differ; this reader does not).
int readPerSampleValue(EntrySource& src, const DirEntry& e, uint32_t* value)
{
    const uint16_t samples = src.tif->dir.samplesPerPixel;  // 1 to 4: setField refuses more
    if (!hasCount(e, samples) || samples > 4) return 0;
    uint16_t values[4];
    if (!readEntryShorts(src, e, values)) return 0;
    for (uint16_t i = 1; i < samples; ++i)
        if (values[i] != values[0]) return 0;
    *value = values[0];
    return 1;
}

int readOffsetArray(EntrySource& src, const DirEntry& e, uint32_t*& field, uint32_t nStrips)
{
    if (!hasCount(e, nStrips) || !entryDataReadable(src, e)) return 0;
    // The other tag of the pair (StripOffsets and TileOffsets, say) may have filled it already.
    if (field == nullptr) {
        field = static_cast<uint32_t*>(
            storageTake(src.tif->dirStorage, uint64_t{nStrips} * sizeof(uint32_t)));
        if (field == nullptr) return 0;
    }
    if (e.type == LONG) return readEntryLongs(src, e, field);
    // SHORT values are read into the front of the array and widened in place from the back,
    // each 16-bit value read before its 32-bit slot covers it.
    auto* shorts = reinterpret_cast<unsigned char*>(field);
    if (!readEntryShorts(src, e, reinterpret_cast<uint16_t*>(shorts))) return 0;
    for (uint32_t i = nStrips; i-- > 0;) {
        uint16_t value;
        std::memcpy(&value, shorts + 2 * uint64_t{i}, sizeof value);
        field[i] = value;
    }
    return 1;
}

int readColorMap(EntrySource& src, const DirEntry& e)
{
    const uint16_t bits = src.tif->dir.bitsPerSample;
    if (bits > MAX_COLORMAP_BITS) return 0;
    const uint32_t n = 1u << bits;
    if (!hasCount(e, 3 * n) || !entryDataReadable(src, e)) return 0;
    auto* values = static_cast<uint16_t*>(
        storageTake(src.tif->dirStorage, uint64_t{e.count} * sizeof(uint16_t)));
    // Without memory for them the channels are left out, as copies that cannot be made are.
    if (values != nullptr && !readEntryShorts(src, e, values)) return 0;
    adoptColorMap(src.tif, values, n);
    return 1;
}

// Gives a directory with at most one strip or tile, whose byte count is missing or 0, a
// byte count: the uncompressed size, or for compressed data what the file holds beyond the
// directory, cut at the end of the stream.
int estimateStripBytes(const EntrySource& src, const EntryList& list)
{
    TiffDirectory& d = src.tif->dir;
    auto* one = static_cast<uint32_t*>(storageTake(src.tif->dirStorage, sizeof(uint32_t)));
    if (one == nullptr) return 0;
    d.stripByteCount = one;

    uint64_t estimate;
    if (d.compression == 1) {
        const uint64_t rowBits = uint64_t{d.samplesPerPixel} * d.bitsPerSample * d.imageWidth;
        const uint64_t rowBytes = ceilDiv(rowBits, 8);
        if (!fitsIn32(rowBytes)) return 0;
        estimate = rowBytes * d.imageLength;  // two 32-bit factors: no wrap in 64 bits
        if (!fitsIn32(estimate)) return 0;
    } else {
        const uint64_t size = src.streamSize;
        // Header, entry count, entries, next offset, and every entry's data outside it.
        uint64_t used = 14 + 12 * uint64_t{list.count};
        for (uint16_t i = 0; i < list.count; ++i) {
            const uint64_t bytes = entryDataSize(list.entries[i]);
            if (bytes > 4) used += bytes;
        }
        estimate = size > used ? size - used : 0;
        // StripOffsets with a count of 0 (no strips) leave an empty array: no offset to clamp at.
        if (d.stripOffset != nullptr && d.nStrips > 0) {
            const uint64_t offset = d.stripOffset[0];
            if (offset + estimate > size) estimate = size > offset ? size - offset : 0;
        }
    }
    one[0] = static_cast<uint32_t>(estimate);
    setFieldBit(d, STRIP_BYTE_COUNTS);
    if (!fieldIsSet(d, ROWS_PER_STRIP)) d.rowsPerStrip = d.imageLength;
    return 1;
}

// Matches every entry against the tag table, drops unknown tags, checks types and counts, and
// stores the values the layout depends on.
//
// The table position is carried from entry to entry: an entry of the same tag as the one before
// searches its type from the row the previous entry matched, never from an earlier row of the
// tag. So a tag given twice, first in its later type and then in its earlier one, fails, while
// the other order reads. Any other tag starts from its first row, which is where a walk of the
// table from the carried row (or from row 0, for a lower tag) would stop.
// What the second pass takes from the record's storage for an entry: its text, its strip
// array or its colormap.
uint64_t storageForEntry(const DirEntry& e, const FieldRow& row)
{
    switch (row.read) {
    case EntryRead::Value:  // a text takes a NUL after its count
        return e.type == ASCII ? storagePieceSize(uint64_t{e.count} + 1) : 0;
    case EntryRead::OffsetArray: return storagePieceSize(uint64_t{e.count} * sizeof(uint32_t));
    case EntryRead::ColorMap:  // the map, and room for a copy (colorMapCopyRoom)
        return 2 * storagePieceSize(uint64_t{e.count} * sizeof(uint16_t));
    default: return 0;
    }
}

// Where the values of a directory that lie outside its entries stand in the file: from the
// first to the end of the last, and how many there are.
struct ValueSpan {
    uint64_t start = UINT64_MAX;
    uint64_t end = 0;
    uint32_t values = 0;
};

// Values that lie together, as writers put them after their directory, are read with one
// stream call when they span at most this many bytes.
constexpr uint32_t VALUE_WINDOW = 2048;

// Reads the span's bytes into window, for the second pass to take its values from; with a seek
// or a read that fails, the values are read one by one instead.
void readValueWindow(EntrySource& src, const ValueSpan& span, unsigned char* window)
{
    if (span.values < 2 || span.end - span.start > VALUE_WINDOW) return;
    const auto start = static_cast<uint32_t>(span.start);
    const auto bytes = static_cast<uint32_t>(span.end - span.start);
    const bool there = src.position == start;
    src.position = POSITION_UNKNOWN;
    if (!there && !seekTo(src.tif, start)) return;
    if (!readExact(src.tif, window, bytes)) return;
    src.position = span.end;
    src.window = window;
    src.windowStart = span.start;
    src.windowEnd = span.end;
}

constexpr uint8_t FIRST_FIELD_ROW = fieldRowIndex.find(tagInfoTable[0].tag);

// The field row of each row of the tag table, so that one look into the tag table's index
// finds both.
struct FieldRowsOfTagRows {
    uint8_t at[TAG_ROWS];
    constexpr uint8_t operator[](int tagRow) const { return at[tagRow]; }
};
constexpr FieldRowsOfTagRows fieldRowsOfTagRows()
{
    FieldRowsOfTagRows rows{};
    for (int i = 0; i < TAG_ROWS; ++i) rows.at[i] = fieldRowIndex.find(tagInfoTable[i].tag);
    return rows;
}
constexpr FieldRowsOfTagRows FIELD_ROW_OF_TAG_ROW = fieldRowsOfTagRows();

bool firstPass(EntrySource& src, EntryList& list, uint64_t& needed, ValueSpan& span)
{
    TiffFile* tif = src.tif;
    const TagInfo* p = tagInfoTable;
    uint8_t rowIndex = FIRST_FIELD_ROW;  // the field row of p's tag
    for (uint16_t i = 0; i < list.count; ++i) {
        DirEntry& e = list.entries[i];
        if (swapsBytes(tif)) {
            swapShort(&e.tag);
            swapShort(&e.type);
            swapLong(&e.count);
            swapLong(&e.valueOrOffset);
        }
        if (p->tag != e.tag) {
            const uint8_t first = tagRowIndex.find(e.tag);
            if (first == RowIndex::NO_ROW) {
                e.tag = 0;  // outside the vocabulary: dropped, and the position starts again
                p = tagInfoTable;
                rowIndex = FIRST_FIELD_ROW;
                continue;
            }
            p = &tagInfoTable[first];
            rowIndex = FIELD_ROW_OF_TAG_ROW[first];
        }
        // The tag's rows stand together: the one of the entry's type at or after p, or none.
        while (p->type != e.type) {
            ++p;
            if (p->tag != e.tag) return false;
        }
        if (p->readCount != -1 && e.count != static_cast<uint32_t>(p->readCount)) return false;
        const uint64_t size = uint64_t{e.count} * typeSizes[e.type];  // a type of the table
        if (!fitsIn32(size)) return false;

        list.rows[i] = rowIndex;  // every tag of the table has a field row
        const FieldRow& row = fields::rows[rowIndex];
        if (row.read == EntryRead::FirstPass) {
            if (!storeEntry(src, e, row)) return false;
            continue;
        }
        if (row.read == EntryRead::OffsetArray) setFieldBit(tif->dir, p->fieldBit);
        // Values beyond the end of the stream are never read: they take no storage and no
        // place in the span.
        const uint64_t end = uint64_t{e.valueOrOffset} + size;
        if (size <= 4) {
            needed += storageForEntry(e, row);
        } else if (end <= src.streamSize) {
            needed += storageForEntry(e, row);
            span.start = std::min<uint64_t>(span.start, e.valueOrOffset);
            span.end = std::max(span.end, end);
            ++span.values;
        }
    }
    return true;
}

// Settles strips or tiles and their number.
bool layout(TiffFile* tif)
{
    TiffDirectory& d = tif->dir;
    if (!fieldIsSet(d, IMAGE_DIMENSIONS)) return false;
    uint64_t perPlane;
    if (fieldIsSet(d, TILE_DIMENSIONS)) {
        // Without depth there are no tiles, yet a host counts them from width and length.
        if (d.imageDepth == 0) return false;
        perPlane = numberOfTiles(tif);
        tif->flags |= IS_TILED;
    } else {
        perPlane = stripsInPlane(d);
        d.tileWidth = d.imageWidth;
        d.tileLength = d.rowsPerStrip;
        d.tileDepth = d.imageDepth;
        tif->flags &= static_cast<uint16_t>(~IS_TILED);
    }
    if (!fitsIn32(perPlane)) return false;
    const uint64_t total = d.planarConfig == 2 ? perPlane * d.samplesPerPixel : perPlane;
    if (!fitsIn32(total * sizeof(uint32_t))) return false;  // the size of each strip array
    d.stripsPerImage = static_cast<uint32_t>(perPlane);
    d.nStrips = static_cast<uint32_t>(total);
    return d.nStrips == 0 || fieldIsSet(d, STRIP_OFFSETS) || fieldIsSet(d, TILE_OFFSETS);
}

// Stores every remaining value, in the stored order of the entries.
bool secondPass(EntrySource& src, const EntryList& list)
{
    TiffFile* tif = src.tif;
    TiffDirectory& d = tif->dir;
    for (uint16_t i = 0; i < list.count; ++i) {
        const DirEntry& e = list.entries[i];
        if (e.tag == 0) continue;
        const FieldRow& row = fields::rows[list.rows[i]];
        uint32_t value = 0;
        switch (row.read) {
        case EntryRead::FirstPass: break;
        case EntryRead::Value:
            if (!storeEntry(src, e, row)) return false;
            break;
        case EntryRead::SubfileType: {
            // Old-style SubfileType (TIFF 6.0 section 8): 2 reduced image, 3 page.
            const uint32_t v = inEntryValue(tif, e);
            (void)setIntegerFieldOfRow(tif, rowOf(tag::NewSubfileType),
                                       v == 2   ? 1u
                                       : v == 3 ? 2u
                                                : 0u);
            break;
        }
        case EntryRead::OneOrPerSample:
            if (e.count <= 1) {
                if (!storeEntry(src, e, row)) return false;
                break;
            }
            [[fallthrough]];
        case EntryRead::PerSample:
            if (!readPerSampleValue(src, e, &value) || !setIntegerFieldOfRow(tif, row, value))
                return false;
            break;
        case EntryRead::OffsetArray:
            if (!readOffsetArray(src, e, d.*row.array, d.nStrips)) return false;
            break;
        case EntryRead::ShortPair:
            if (!readEntryShorts(src, e, d.*row.pair)) return false;
            setFieldBit(d, row.fieldBit);
            break;
        case EntryRead::ColorMap:
            if (!readColorMap(src, e)) return false;
            break;
        }
    }
    return true;
}

bool settleByteCounts(EntrySource& src, const EntryList& list)
{
    const TiffDirectory& d = src.tif->dir;
    if (!fieldIsSet(d, STRIP_BYTE_COUNTS) && !fieldIsSet(d, TILE_BYTE_COUNTS)) {
        if (d.nStrips > 1) return false;
        return estimateStripBytes(src, list) != 0;
    }
    if (d.nStrips == 1 && d.stripByteCount != nullptr && d.stripByteCount[0] == 0)
        return estimateStripBytes(src, list) != 0;
    return true;
}

bool complete(TiffFile* tif)
{
    TiffDirectory& d = tif->dir;
    if (!fieldIsSet(d, MAX_SAMPLE_VALUE))
        d.maxSampleValue = d.bitsPerSample >= 32 ? NONE32 : (1u << d.bitsPerSample) - 1;
    if (!fitsIn32(scanlineBits(d))) return false;
    tif->scanlineSizeCache = scanlineSize(tif);
    return true;
}

// Where the handle stands in the chain.
struct ChainPlace {
    uint32_t dirOffset;
    uint32_t nextDirOffset;
    int32_t curDir;
};

ChainPlace chainPlace(const TiffFile* tif)
{
    return ChainPlace{tif->dirOffset, tif->nextDirOffset, tif->curDir};
}

void returnTo(TiffFile* tif, const ChainPlace& place)
{
    tif->dirOffset = place.dirOffset;
    tif->nextDirOffset = place.nextDirOffset;
    tif->curDir = place.curDir;
}

// Everything of the handle that a failed read must leave as it found, but for the record's
// storage, which the read swaps back itself.
struct HandleSnapshot {
    TiffDirectory dir;
    uint16_t flags;
    ChainPlace place;
    uint32_t scanlineSizeCache;
};

HandleSnapshot takeSnapshot(const TiffFile* tif)
{
    return HandleSnapshot{tif->dir, tif->flags, chainPlace(tif), tif->scanlineSizeCache};
}

void restoreSnapshot(TiffFile* tif, const HandleSnapshot& snapshot)
{
    tif->dir = snapshot.dir;
    tif->flags = snapshot.flags;
    returnTo(tif, snapshot.place);
    tif->scanlineSizeCache = snapshot.scanlineSizeCache;
}

// Reads the directory at dirOffset into the (empty) record and its (reset) storage; false on
// any failure.
bool parseDirectory(TiffFile* tif)
{
    if (!seekTo(tif, tif->dirOffset)) return false;
    uint16_t count;
    if (!readExact(tif, &count, sizeof count)) return false;
    count = fromFileOrder(tif, count);

    // The entries and the next offset after them, in one read.
    const uint32_t entryBytes = 12u * count;
    const uint32_t wanted = entryBytes + sizeof(uint32_t);
    alignas(DirEntry) unsigned char local[ENTRIES_ON_STACK * (sizeof(DirEntry) + 1) + 4];
    auto* block = count <= ENTRIES_ON_STACK
                      ? local
                      : static_cast<unsigned char*>(storageTake(tif->dirStorage, wanted + count));
    if (block == nullptr) return false;
    const uint32_t got = tif->stream->read(block, wanted);
    if (got < entryBytes || got > wanted) return false;
    EntryList list{reinterpret_cast<DirEntry*>(block), block + wanted, count};

    // An unreadable next offset ends the chain here, as does one naming an earlier directory.
    // A next offset read in full is what a walk would find too: the chain keeps it, whether
    // this directory turns out readable or not.
    uint32_t next = 0;
    if (got == wanted) {
        std::memcpy(&next, block + entryBytes, sizeof next);
        const uint32_t index = static_cast<uint32_t>(tif->curDir);
        next = fromFileOrder(tif, next);
        if (chainHasEarlier(tif->chain, index + 1, next)) next = 0;
        (void)chainRecordNext(tif->chain, index, next);
    }
    tif->nextDirOffset = next;

    const uint64_t position =
        got == wanted ? uint64_t{tif->dirOffset} + sizeof count + wanted : POSITION_UNKNOWN;
    EntrySource src{tif, tif->stream->size(), position};
    defaultDirectory(tif);
    (void)setIntegerFieldOfRow(tif, rowOf(tag::PlanarConfiguration), 1u);
    // What the second pass takes from the record's storage, and the estimated byte count: made
    // room for at once, so that a directory costs at most one allocation.
    uint64_t needed = storagePieceSize(sizeof(uint32_t));
    ValueSpan span;
    if (!firstPass(src, list, needed, span) || !layout(tif)) return false;
    storageReserve(tif->dirStorage, needed);
    unsigned char window[VALUE_WINDOW];
    readValueWindow(src, span, window);
    return secondPass(src, list) && settleByteCounts(src, list) && complete(tif);
}

}  // namespace

int readDirectory(TiffFile* tif)
{
    const uint32_t offset = tif->nextDirOffset;
    if (offset == 0) {
        tif->dirOffset = 0;
        return 0;
    }
    resetRowCursor(tif);

    // The previous directory's record moves aside with its storage, untouched, and comes back
    // if this one cannot be read. The new one is read into the other storage, which held the
    // directory before the previous one.
    const HandleSnapshot previous = takeSnapshot(tif);
    std::swap(tif->dirStorage, tif->spareStorage);
    storageReset(tif->dirStorage);

    tif->dirOffset = offset;
    tif->curDir += 1;
    if (chainRecord(tif->chain, static_cast<uint32_t>(tif->curDir), offset) && parseDirectory(tif))
        return 1;
    std::swap(tif->dirStorage, tif->spareStorage);
    restoreSnapshot(tif, previous);
    return 0;
}

int setDirectory(TiffFile* tif, int32_t n)
{
    resetRowCursor(tif);
    TiffChain& chain = tif->chain;
    uint32_t offset = tif->header.firstDirOffset;
    int32_t remaining = n;
    uint32_t index = 0;  // chain position of the directory at offset
    // The hops over directories whose next offsets are known have been made before: the walk
    // takes up where they lead, straight at directory n or at the last directory known.
    if (remaining > 0) {
        const uint32_t skipped = std::min(static_cast<uint32_t>(remaining), chainKnownHops(chain));
        if (skipped > 0) {
            index = skipped;
            offset = index < chain.count ? chain.offsets[index] : 0;
            remaining -= static_cast<int32_t>(skipped);
        }
    }
    while (remaining > 0 && offset != 0) {
        if (!chainRecord(chain, index, offset) || !seekTo(tif, offset)) return 0;
        uint16_t count;
        if (!readExact(tif, &count, sizeof count)) return 0;
        count = fromFileOrder(tif, count);
        // The skip must arrive where the entries end, or the next offset read is not this
        // directory's and the walk would go astray.
        const uint64_t entriesEnd = uint64_t{offset} + sizeof count + 12u * uint64_t{count};
        if (tif->stream->seek(static_cast<int32_t>(12u * count), SEEK_FROM_CURRENT) != entriesEnd)
            return 0;
        uint32_t next;
        if (!readExact(tif, &next, sizeof next)) return 0;
        next = fromFileOrder(tif, next);
        if (chainHasEarlier(chain, index + 1, next)) next = 0;
        (void)chainRecordNext(chain, index, next);
        offset = next;
        ++index;
        --remaining;
    }

    const ChainPlace saved = chainPlace(tif);
    tif->nextDirOffset = offset;
    tif->curDir = static_cast<int32_t>(int64_t{n} - remaining - 1);
    if (readDirectory(tif)) return 1;
    // Directory n exists but cannot be read: nothing moves.
    if (offset != 0) returnTo(tif, saved);
    return 0;
}
