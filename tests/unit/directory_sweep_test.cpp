// readDirectory over one entry of every tag of the table (and one it does not know) in every
// type it may meet, with counts 0, 1, 2, SamplesPerPixel and more, its values in the entry, in
// the file or beyond its end, in both byte orders: what the reader makes of each, seen through
// getField, getFieldDefaulted, the field bits, IS_TILED and the chain position, is pinned in
// data/directory_sweep.txt. Both byte orders must give the same answers.
//
// Each file holds three directories: a small stripped image (the one current before the read),
// the directory under test, and nothing after it but a next offset. The directory under test is
// a small stripped RGB image (ImageWidth 4, ImageLength 2, BitsPerSample 8,8,8,
// SamplesPerPixel 3, one strip at a literal offset with a literal byte count) with the entry of
// the case added in tag order, in place of the image's own entry of that tag. A line of the
// pinned file names a case and lists the answers that differ from the image's own; a case whose
// read fails and leaves every answer as the directory before it has no line.
//
// To write the file anew after a deliberate change of behaviour:
//   QV_WRITE_DIRECTORY_SWEEP=tests/unit/data/directory_sweep.txt
//       build/release/bin/core_tests --gtest_filter='DirectorySweep.*'

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/memory_stream.h"
#include "support/tiff_builder.h"
#include "tiff/tiff.h"

namespace {

using Answers = std::map<std::string, std::string>;

// The tags asked: every tag of the table, and TransferFunction, which it does not know.
std::vector<uint16_t> probedTags()
{
    std::set<uint16_t> tags;
    for (const TagInfo& row : tagInfoTable)
        if (row.tag != 0) tags.insert(row.tag);
    tags.insert(tag::TransferFunction);
    return {tags.begin(), tags.end()};
}

const char* kindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Unknown: return "Unknown";
    case FieldKind::Integer: return "Integer";
    case FieldKind::Real: return "Real";
    case FieldKind::Text: return "Text";
    case FieldKind::Array: return "Array";
    case FieldKind::Pair: return "Pair";
    case FieldKind::ColorMap: return "ColorMap";
    case FieldKind::Flag: return "Flag";
    }
    return "?";
}

std::string hex(uint32_t v)
{
    char s[16];
    std::snprintf(s, sizeof s, "%x", v);
    return s;
}

std::string channelDigest(const uint16_t* channel, uint32_t entries)
{
    if (channel == nullptr) return "null";
    uint32_t hash = 2166136261u;  // FNV-1a over the values
    for (uint32_t i = 0; i < entries; ++i) hash = (hash ^ channel[i]) * 16777619u;
    return std::to_string(entries) + "#" + hex(hash);
}

// What getField (getFieldDefaulted when defaulted) answers for tag, as text.
std::string ask(TiffFile* tif, uint16_t t, bool defaulted)
{
    auto get = [&](auto... outs) {
        return defaulted ? getFieldDefaulted(tif, t, outs...) : getField(tif, t, outs...);
    };
    constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
    switch (fieldKind(t)) {
    case FieldKind::Unknown:
    case FieldKind::Flag: {
        uint32_t untouched = UNTOUCHED;
        const int r = get(&untouched);
        return r ? (untouched == UNTOUCHED ? "present" : "wrote") : "-";
    }
    case FieldKind::Integer: {
        uint32_t v = UNTOUCHED;
        return get(&v) ? std::to_string(v) : "-";
    }
    case FieldKind::Real: {
        float v = -1.0f;
        if (!get(&v)) return "-";
        char s[32];
        std::snprintf(s, sizeof s, "%.9g", static_cast<double>(v));
        return s;
    }
    case FieldKind::Text: {
        char* v = nullptr;
        if (!get(&v)) return "-";
        return v == nullptr ? "null" : "\"" + std::string(v) + "\"";
    }
    case FieldKind::Array: {
        uint32_t* v = nullptr;
        if (!get(&v)) return "-";
        if (v == nullptr) return "null";
        std::string s = "[";
        for (uint32_t i = 0; i < tif->dir.nStrips; ++i) s += (i ? "," : "") + std::to_string(v[i]);
        return s + "]";
    }
    case FieldKind::Pair: {
        uint32_t a = UNTOUCHED, b = UNTOUCHED;
        if (!get(&a, &b)) return "-";
        return std::to_string(a) + "," + std::to_string(b);
    }
    case FieldKind::ColorMap: {
        uint16_t* c[3] = {nullptr, nullptr, nullptr};
        if (!get(&c[0], &c[1], &c[2])) return "-";
        std::string s;
        for (uint16_t* channel : c)
            s += (s.empty() ? "" : "/") + channelDigest(channel, tif->dir.colormapLength);
        return s;
    }
    }
    return "?";
}

Answers answersOf(TiffFile* tif, const std::vector<uint16_t>& tags)
{
    Answers a;
    for (uint16_t t : tags) {
        a["g" + std::to_string(t)] = ask(tif, t, false);
        a["d" + std::to_string(t)] = ask(tif, t, true);
    }
    a["bits"] = hex(tif->dir.fieldsSet[0]) + ":" + hex(tif->dir.fieldsSet[1]);
    a["tiled"] = std::to_string(isTiled(tif));
    a["next"] = std::to_string(tif->nextDirOffset);
    a["dir"] = std::to_string(tif->dirOffset);
    a["cur"] = std::to_string(tif->curDir);
    return a;
}

std::string describe(const Answers& a)
{
    std::string s;
    for (const auto& [key, value] : a) s += " " + key + "=" + value;
    return s;
}

std::string difference(const Answers& from, const Answers& to)
{
    std::string s;
    for (const auto& [key, value] : to)
        if (from.at(key) != value) s += " " + key + "=" + value;
    return s;
}

// One entry of a case: its values encoded in the file's byte order.
struct Case {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;     // every integer value; ASCII: 2 ends in a NUL, 16 has none
    bool beyondTheEnd;  // out-of-line values at an offset past the end of the file
};

const char* typeName(uint16_t type)
{
    switch (type) {
    case BYTE: return "BYTE";
    case ASCII: return "ASCII";
    case SHORT: return "SHORT";
    case LONG: return "LONG";
    case RATIONAL: return "RATIONAL";
    }
    return "?";
}

std::string caseName(const Case& c)
{
    const uint64_t size = uint64_t{c.count} * typeSizes[c.type];
    return std::to_string(c.tag) + " " + typeName(c.type) + " " + std::to_string(c.count) + " v" +
           std::to_string(c.value) + " " +
           (size <= 4        ? "inline"
            : c.beyondTheEnd ? "beyond"
                             : "file");
}

void addCase(TiffBuilder& b, const Case& c)
{
    if (c.beyondTheEnd) {
        b.rawEntry(c.tag, c.type, c.count, 0x7FFFFF00u);
        return;
    }
    const std::vector<uint32_t> values(c.count, c.value);
    switch (c.type) {
    case BYTE: b.bytes(c.tag, std::vector<uint8_t>(values.begin(), values.end())); break;
    case SHORT: b.shorts(c.tag, std::vector<uint16_t>(values.begin(), values.end())); break;
    case LONG: b.longs(c.tag, values); break;
    case RATIONAL:
        b.rationals(c.tag, std::vector<std::pair<uint32_t, uint32_t>>(c.count, {3 * c.value, 2}));
        break;
    case ASCII: {
        std::vector<uint8_t> text;
        for (uint32_t i = 0; i < c.count; ++i) text.push_back(static_cast<uint8_t>('a' + i % 26));
        if (c.value == 2 && c.count > 0) text.back() = 0;
        b.entryBytes(c.tag, ASCII, c.count, text);
        break;
    }
    }
}

constexpr uint32_t NEXT_AFTER = 0x1234;  // the directory under test's next offset

// The file; without a case, the directory under test is the image alone.
std::vector<uint8_t> buildFile(ByteOrder order, const Case* c)
{
    TiffBuilder b(order);
    b.shorts(tag::ImageWidth, {8}).shorts(tag::ImageLength, {4}).shorts(tag::BitsPerSample, {8});
    b.text(tag::Software, "before").shorts(tag::Orientation, {3});
    b.strips({std::vector<uint8_t>(32, 1)});
    b.directory();

    using Add = void (*)(TiffBuilder&);
    const std::pair<uint16_t, Add> image[] = {
        {tag::ImageWidth, [](TiffBuilder& d) { d.shorts(tag::ImageWidth, {4}); }},
        {tag::ImageLength, [](TiffBuilder& d) { d.shorts(tag::ImageLength, {2}); }},
        {tag::BitsPerSample,
         [](TiffBuilder& d) {
             d.shorts(tag::BitsPerSample, {8, 8, 8});
         }},
        {tag::StripOffsets, [](TiffBuilder& d) { d.rawEntry(tag::StripOffsets, LONG, 1, 8u); }},
        {tag::SamplesPerPixel, [](TiffBuilder& d) { d.shorts(tag::SamplesPerPixel, {3}); }},
        {tag::StripByteCounts,
         [](TiffBuilder& d) { d.rawEntry(tag::StripByteCounts, LONG, 1, 24u); }},
    };
    bool added = c == nullptr;
    for (const auto& [t, add] : image) {
        if (!added && c->tag <= t) {
            addCase(b, *c);
            added = true;
            if (c->tag == t) continue;
        }
        add(b);
    }
    if (!added) addCase(b, *c);
    b.nextOffset(NEXT_AFTER);
    return b.build();
}

// The handle after reading the directory under test, or before it when the read fails.
struct Outcome {
    int read;
    Answers answers;
    Answers before;
};

Outcome readSecond(ByteOrder order, const Case* c, const std::vector<uint16_t>& tags)
{
    MemoryStream stream(buildFile(order, c));
    TiffFile* tif = openTiff(&stream);
    if (tif == nullptr) return {-1, {}, {}};
    Outcome o;
    o.before = answersOf(tif, tags);
    o.read = readDirectory(tif);
    o.answers = answersOf(tif, tags);
    closeTiff(tif);
    return o;
}

std::vector<Case> allCases(const std::vector<uint16_t>& tags)
{
    std::vector<Case> cases;
    for (uint16_t t : tags)
        for (uint16_t type : {BYTE, ASCII, SHORT, LONG, RATIONAL})
            for (uint32_t count : {0u, 1u, 2u, 3u, 5u, 768u})
                for (uint32_t value : {2u, 16u})
                    for (bool beyond : {false, true}) {
                        if (beyond && uint64_t{count} * typeSizes[type] <= 4) continue;
                        cases.push_back(Case{t, type, count, value, beyond});
                    }
    return cases;
}

std::vector<std::string> sweep()
{
    const std::vector<uint16_t> tags = probedTags();
    std::vector<std::string> lines;
    std::string kinds = "kinds";
    for (uint16_t t : tags) kinds += " " + std::to_string(t) + "=" + kindName(fieldKind(t));
    lines.push_back(kinds);

    Outcome image[2];
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        image[order == ByteOrder::Big] = readSecond(order, nullptr, tags);
        const Outcome& o = image[order == ByteOrder::Big];
        EXPECT_EQ(o.read, 1);
        if (o.read != 1) return lines;
    }
    EXPECT_EQ(describe(image[0].before), describe(image[1].before));
    EXPECT_EQ(describe(image[0].answers), describe(image[1].answers));
    lines.push_back("first:" + describe(image[0].before));
    lines.push_back("image:" + describe(image[0].answers));

    for (const Case& c : allCases(tags)) {
        std::string line[2];
        for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
            const int big = order == ByteOrder::Big;
            const Outcome o = readSecond(order, &c, tags);
            if (o.read < 0) {
                line[big] = caseName(c) + ": first directory unreadable";
            } else if (o.read == 1) {
                line[big] = caseName(c) + ": read" + difference(image[big].answers, o.answers);
            } else {
                const std::string changed = difference(o.before, o.answers);
                line[big] = changed.empty() ? "" : caseName(c) + ": failed, changed" + changed;
            }
        }
        EXPECT_EQ(line[0], line[1]) << caseName(c) << ": the byte orders differ";
        if (!line[0].empty()) lines.push_back(line[0]);
    }
    return lines;
}

TEST(DirectorySweep, EveryTagTypeAndCountReadsAsPinned)
{
    const std::vector<std::string> got = sweep();

    if (const char* out = std::getenv("QV_WRITE_DIRECTORY_SWEEP")) {
        std::ofstream file(out);
        for (const std::string& line : got) file << line << '\n';
        GTEST_SKIP() << "wrote " << out;
    }

    std::ifstream file(QV_UNIT_DATA_DIR "/directory_sweep.txt");
    ASSERT_TRUE(file) << "cannot read the pinned answers";
    std::vector<std::string> want;
    for (std::string line; std::getline(file, line);) want.push_back(line);

    const std::set<std::string> wantSet(want.begin(), want.end()), gotSet(got.begin(), got.end());
    int reported = 0;
    for (const std::string& line : want)
        if (!gotSet.count(line) && reported++ < 20) ADD_FAILURE() << "pinned, not given: " << line;
    for (const std::string& line : got)
        if (!wantSet.count(line) && reported++ < 40) ADD_FAILURE() << "given, not pinned: " << line;
    EXPECT_EQ(want.size(), got.size());
}

}  // namespace
