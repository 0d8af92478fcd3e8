/*
 * Moves tag values in and out of the current directory record through a table of field rows, each
 * naming the record member and the kind of value behind a tag. A setter looks up the row, then
 * checks and stores by kind; a getter looks up the row, packs the value into a FieldValue and, in
 * the variadic forms, writes that through the caller's pointers, so both forms of getter share one
 * path. Texts and colormaps live in tif->dirStorage while the record holds bare pointers to them,
 * so those pointers last only as long as that storage.
 */
#include "directory.h"

#include <cstdarg>
#include <cstring>

#include "field_rows.h"
#include "field_store.h"
#include "tags.h"
#include "tiff_file.h"

namespace {

// The record as defaultDirectory leaves it, but for the Compression bit: every integer field
// holding its row's initial value, everything else zero or null.
constexpr TiffDirectory makeDefaultRecord()
{
    // The braces zero the whole record first, so the field bits start clear and the pointers null.
    TiffDirectory d{};
    for (const FieldRow& row : fields::rows) {
        // A row with neither member pointer, such as one for a text, leaves its field zero.
        if (row.short16 != nullptr) d.*row.short16 = static_cast<uint16_t>(row.initial);
        if (row.long32 != nullptr) d.*row.long32 = row.initial;
    }
    return d;
}

constexpr TiffDirectory defaultRecord = makeDefaultRecord();

// The record fields of one kind of row, gathered when compiling.
constexpr int rowsOfKind(FieldKind kind)
{
    int n = 0;
    for (const FieldRow& row : fields::rows) n += row.kind == kind;
    return n;
}

// Wraps the array so that a constexpr function can return it. N is counted from the same table
// that fills it, so a Text or Array row added there is cleared by freeDirectory with no change
// here.
template <typename Member, int N>
struct Members {
    Member at[N];
};

constexpr Members<char * TiffDirectory::*, rowsOfKind(FieldKind::Text)> textMembers()
{
    Members<char * TiffDirectory::*, rowsOfKind(FieldKind::Text)> m{};
    int n = 0;
    for (const FieldRow& row : fields::rows)
        if (row.kind == FieldKind::Text) m.at[n++] = row.text;
    return m;
}

constexpr Members<uint32_t * TiffDirectory::*, rowsOfKind(FieldKind::Array)> arrayMembers()
{
    Members<uint32_t * TiffDirectory::*, rowsOfKind(FieldKind::Array)> m{};
    int n = 0;
    for (const FieldRow& row : fields::rows)
        if (row.kind == FieldKind::Array) m.at[n++] = row.array;
    return m;
}

constexpr auto TEXTS = textMembers();
constexpr auto ARRAYS = arrayMembers();

// A copy of text in the record's storage, or null when text is null or memory is exhausted.
char* copyText(TiffFile* tif, const char* text)
{
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    // The extra byte is for the NUL, which the copy below takes along with the text.
    auto* copy = static_cast<char*>(storageTake(tif->dirStorage, uint64_t{length} + 1));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

// Copies one colormap channel of `entries` values into the record's storage. A null channel stays
// null, and so does one for which there is no memory.
uint16_t* copyChannel(TiffFile* tif, const uint16_t* channel, uint32_t entries)
{
    if (channel == nullptr) return nullptr;
    auto* copy =
        static_cast<uint16_t*>(storageTake(tif->dirStorage, uint64_t{entries} * sizeof(uint16_t)));
    if (copy != nullptr) std::memcpy(copy, channel, entries * sizeof(uint16_t));
    return copy;
}

// Checks and stores one value; false when refused, with nothing changed.
bool storeValue(TiffFile* tif, const FieldRow& row, va_list ap)
{
    TiffDirectory& d = tif->dir;
    // Each case must take its arguments with exactly the types the caller passed, since va_arg
    // cannot check them.
    switch (row.kind) {
    case FieldKind::Integer: return storeInteger(tif, row, va_arg(ap, uint32_t));
    // A float passed through the variable argument list arrives promoted to double, so it is taken
    // as one and narrowed here.
    case FieldKind::Real: d.*row.real = static_cast<float>(va_arg(ap, double)); return true;
    case FieldKind::Text:
        // The copy is new storage: the text given may be the field's own, which stays intact.
        d.*row.text = copyText(tif, va_arg(ap, const char*));
        return true;
    // Two statements fix the order in which the arguments are taken; each is narrowed to 16 bits.
    case FieldKind::Pair:
        (d.*row.pair)[0] = static_cast<uint16_t>(va_arg(ap, uint32_t));
        (d.*row.pair)[1] = static_cast<uint16_t>(va_arg(ap, uint32_t));
        return true;
    case FieldKind::ColorMap: {
        // Checked before any channel is replaced, so a refusal leaves the old map whole. It also
        // bounds the shift below: 8 bits give 256 entries, the limit of 16 gives 65536.
        if (d.bitsPerSample > MAX_COLORMAP_BITS) return false;
        const uint32_t entries = 1u << d.bitsPerSample;
        for (uint16_t*& channel : d.colormap)
            channel = copyChannel(tif, va_arg(ap, const uint16_t*), entries);
        // Kept apart from bitsPerSample, which may be set again later without the channels
        // changing size.
        d.colormapLength = entries;
        return true;
    }
    case FieldKind::Array:  // only the directory reader stores the strip arrays
    case FieldKind::Flag:   // SubfileType is stored as NewSubfileType
    case FieldKind::Unknown: return false;
    }
    return false;
}

// The value of an Integer row's field, zero-extended.
uint32_t integerValue(const TiffDirectory& d, const FieldRow& row)
{
    // Only for rows that name a 16-bit or a 32-bit field: without short16, long32 is followed
    // unchecked.
    return row.short16 != nullptr ? d.*row.short16 : d.*row.long32;
}

// The value of a present field.
inline void valueOf(const TiffDirectory& d, const FieldRow& row, FieldValue& v)
{
    // The kind tells the reader which member of the union is valid, so it is set for every row.
    v.kind = row.kind;
    switch (row.kind) {
    case FieldKind::Integer: v.integer = integerValue(d, row); break;
    case FieldKind::Real: v.real = d.*row.real; break;
    case FieldKind::Text: v.text = d.*row.text; break;
    case FieldKind::Pair:
        v.pair[0] = (d.*row.pair)[0];
        v.pair[1] = (d.*row.pair)[1];
        break;
    case FieldKind::ColorMap:
        for (int c = 0; c < 3; ++c) v.channels[c] = d.colormap[c];
        break;
    case FieldKind::Array: v.array = d.*row.array; break;
    case FieldKind::Flag:  // present through the bit it shares with NewSubfileType
    case FieldKind::Unknown: v.integer = 0; break;
    }
}

// Writes a value through the out pointers of its kind.
void deliverValue(const FieldValue& v, va_list ap)
{
    switch (v.kind) {
    // The caller's variable must be 32 bits wide even when the field has 16: a uint16_t behind
    // this pointer would be overrun.
    case FieldKind::Integer: *va_arg(ap, uint32_t*) = v.integer; break;
    case FieldKind::Real: *va_arg(ap, float*) = v.real; break;
    case FieldKind::Text: *va_arg(ap, char**) = v.text; break;
    case FieldKind::Pair:
        *va_arg(ap, uint32_t*) = v.pair[0];
        *va_arg(ap, uint32_t*) = v.pair[1];
        break;
    case FieldKind::ColorMap:
        for (uint16_t* channel : v.channels) *va_arg(ap, uint16_t**) = channel;
        break;
    case FieldKind::Array: *va_arg(ap, uint32_t**) = v.array; break;
    // Nothing is written for a Flag, yet getField still returns 1 when its bit is set.
    case FieldKind::Flag:
    case FieldKind::Unknown: break;
    }
}

// getFieldDefaulted's value: the present field's, or an absent defaulted field's current value
// (the default, or what the directory reader stored without the tag).
bool defaultedValue(const TiffDirectory& d, uint32_t tag, FieldValue* value)
{
    const FieldRow* row = findFieldRow(tag);
    if (row == nullptr) return false;
    if (fieldIsSet(d, row->fieldBit)) {
        valueOf(d, *row, *value);
        return true;
    }
    // Only Integer rows may be marked as defaulted, since the value is read and labelled as an
    // integer below.
    if (!row->defaulted) return false;
    value->kind = FieldKind::Integer;
    value->integer = integerValue(d, *row);
    return true;
}

// The row of a tag present in the record, or null.
const FieldRow* presentRow(const TiffFile* tif, uint32_t tag)
{
    const FieldRow* row = findFieldRow(tag);
    return row != nullptr && fieldIsSet(tif->dir, row->fieldBit) ? row : nullptr;
}

}  // namespace

int setField(TiffFile* tif, uint32_t tag, ...)
{
    const FieldRow* row = findFieldRow(tag);
    if (row == nullptr) return 0;
    va_list ap;
    va_start(ap, tag);
    // storeValue consumes ap, so afterwards only va_end may be applied to it.
    const bool accepted = storeValue(tif, *row, ap);
    va_end(ap);
    return accepted ? stored(tif, *row) : 0;
}

int setIntegerField(TiffFile* tif, uint32_t tag, uint32_t value)
{
    const FieldRow* row = findFieldRow(tag);
    return row != nullptr ? setIntegerFieldOfRow(tif, *row, value) : 0;
}

int setRealField(TiffFile* tif, uint32_t tag, double value)
{
    const FieldRow* row = findFieldRow(tag);
    return row != nullptr ? setRealFieldOfRow(tif, *row, value) : 0;
}

int getField(TiffFile* tif, uint32_t tag, ...)
{
    const FieldRow* row = presentRow(tif, tag);
    if (row == nullptr) return 0;
    FieldValue value;
    // Runs only for a present field, so an absent tag leaves the caller's variables untouched.
    valueOf(tif->dir, *row, value);
    va_list ap;
    va_start(ap, tag);
    deliverValue(value, ap);
    va_end(ap);
    return 1;
}

int getFieldDefaulted(TiffFile* tif, uint32_t tag, ...)
{
    FieldValue value;
    if (!defaultedValue(tif->dir, tag, &value)) return 0;
    va_list ap;
    va_start(ap, tag);
    deliverValue(value, ap);
    va_end(ap);
    return 1;
}

int getFieldValue(TiffFile* tif, uint32_t tag, FieldValue* value)
{
    const FieldRow* row = presentRow(tif, tag);
    if (row == nullptr) return 0;
    valueOf(tif->dir, *row, *value);
    return 1;
}

int getFieldValueDefaulted(TiffFile* tif, uint32_t tag, FieldValue* value)
{
    return defaultedValue(tif->dir, tag, value) ? 1 : 0;
}

FieldKind fieldKind(uint32_t tag)
{
    const FieldRow* row = findFieldRow(tag);
    return row != nullptr ? row->kind : FieldKind::Unknown;
}

int defaultDirectory(TiffFile* tif)
{
    // Overwrites the pointers and field bits too. Compression has to be set after this copy, which
    // would otherwise wipe its bit.
    tif->dir = defaultRecord;
    (void)setIntegerFieldOfRow(tif, rowOf(tag::Compression), 1u);
    return 1;
}

int adoptText(TiffFile* tif, uint32_t tag, char* text)
{
    const FieldRow* row = findFieldRow(tag);
    return row != nullptr ? adoptTextOfRow(tif, *row, text) : 0;
}

void adoptColorMap(TiffFile* tif, uint16_t* values, uint32_t entries)
{
    TiffDirectory& d = tif->dir;
    // With 256 entries the channels start at values, values + 256 and values + 512. Null is tested
    // first because offsets from a null pointer are not valid.
    for (int c = 0; c < 3; ++c) d.colormap[c] = values != nullptr ? values + c * entries : nullptr;
    d.colormapLength = entries;
    // Set even when values is null, so the map then reads as present with null channels.
    setFieldBit(d, COLORMAP);
}

uint16_t* colorMapCopyRoom(TiffFile* tif)
{
    TiffDirectory& d = tif->dir;
    // A failed take leaves the pointer null, so the next call tries again. For 256 entries per
    // channel the room is 3 x 256 x 2 = 1536 bytes.
    if (d.colormapCopy == nullptr)
        d.colormapCopy = static_cast<uint16_t*>(
            storageTake(tif->dirStorage, 3 * uint64_t{d.colormapLength} * sizeof(uint16_t)));
    return d.colormapCopy;
}

void freeDirectory(TiffFile* tif)
{
    TiffDirectory& d = tif->dir;
    // Any pointer into the record's storage has to be cleared in this function, or it would dangle
    // after the release. Since the field bits stay, a text that was present still reads as present
    // afterwards, but null.
    d.colormapCopy = nullptr;
    for (char* TiffDirectory::*text : TEXTS.at) d.*text = nullptr;
    for (uint32_t* TiffDirectory::*array : ARRAYS.at) d.*array = nullptr;
    for (uint16_t*& channel : d.colormap) channel = nullptr;
    storageRelease(tif->dirStorage);
}
