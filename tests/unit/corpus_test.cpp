// The real files of the corpus: each opens with the directory values its bytes give, or is
// refused for a reason its bytes show.
//
// The values come from tifffile (tests/corpus/expected.py, run at build time into
// QV_CORPUS_EXPECTED); the rules below turn tifffile's view of the bytes into what this
// reader must report: its defaults, one value per sample, the byte-count estimate, and the
// directories it refuses. The folder is listed with std::filesystem, so a file added to the
// corpus is tested without anyone naming it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/memory_stream.h"
#include "tiff/tiff.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// tifffile's view of the files.

struct IntegerTag {
    uint16_t type = 0;
    // The count word of the expectations line, kept apart from values.size(): refusal() judges a
    // tag by its count, while the strip and tile checks go by the values listed.
    uint64_t count = 0;
    std::vector<uint64_t> values;
};

// One directory as tifffile saw it, keyed by tag code. Integers, rationals and text sit in
// separate maps, so a code has to be looked up in the map of its kind; a missing key means the
// expectations list no such tag.
struct PageFacts {
    uint32_t offset = 0;
    std::map<uint16_t, IntegerTag> tags;
    // Numerator and denominator stay apart because a zero denominator has a rule of its own in
    // expectDirectory().
    std::map<uint16_t, std::pair<uint64_t, uint64_t>> rationals;
    std::map<uint16_t, std::string> ascii;  // the entry's raw bytes

    // Null tells an absent tag from one that holds its default, which first() cannot do. The
    // pointer leads into the map, so it lives no longer than this PageFacts.
    const IntegerTag* tag(uint16_t code) const
    {
        auto it = tags.find(code);
        return it == tags.end() ? nullptr : &it->second;
    }
    // The first value of a tag, or a default when tifffile saw none.
    uint64_t first(uint16_t code, uint64_t otherwise) const
    {
        // A tag listed without values gives the default too, although tag() still finds it.
        const IntegerTag* t = tag(code);
        return t != nullptr && !t->values.empty() ? t->values[0] : otherwise;
    }
};

// A non-empty error marks a file that must not open; otherwise pages holds the directories in the
// order of their lines. The tests look at error before they touch pages.
struct FileFacts {
    std::string error;  // tifffile could not read the file
    uint64_t size = 0;
    std::vector<PageFacts> pages;
};

// Turns two hex digits into one byte, so "4D4D00" gives 'M', 'M' and a NUL. A lone "-" stands for
// no bytes, because an empty word could not be read with >>.
std::string fromHex(const std::string& hex)
{
    std::string out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The first word of a line says what the rest holds. A line belongs to the latest file line, and
// tag, rational and ascii lines also to the latest page line, so a page line must come before
// them: back() needs a page to exist.
std::map<std::string, FileFacts> parseExpectations(std::istream& in)
{
    std::map<std::string, FileFacts> files;
    // Points into the map. Entries of a std::map do not move when others are added, so the pointer
    // holds until the next file line replaces it.
    FileFacts* file = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "file") {
            std::string name;
            words >> name;
            file = &files[name];
        } else if (file == nullptr || kind == "end" || kind == "pages") {
            // Lines before the first file line have no record to go into. The pages vector grows
            // by page lines alone, not by what a pages line says.
            continue;
        } else if (kind == "error") {
            std::getline(words, file->error);
            // The text must not stay empty, since a non-empty error is the only mark of a file
            // that tifffile could not read.
            if (file->error.empty()) file->error = "tifffile failed";
        } else if (kind == "size") {
            words >> file->size;
        } else if (kind == "page") {
            file->pages.emplace_back();
            // The index is read only to get past it to the offset; a page's place in the vector
            // comes from the order of the lines.
            size_t index;
            words >> index >> file->pages.back().offset;
        } else if (kind == "tag") {
            uint16_t code;
            IntegerTag t;
            words >> code >> t.type >> t.count;
            // Reads until the line runs out, so values holds what the line lists, whatever count
            // says.
            for (uint64_t v; words >> v;) t.values.push_back(v);
            file->pages.back().tags[code] = t;
        } else if (kind == "rational") {
            uint16_t code;
            uint64_t numerator, denominator;
            words >> code >> numerator >> denominator;
            file->pages.back().rationals[code] = {numerator, denominator};
        } else if (kind == "ascii") {
            uint16_t code;
            uint64_t count;
            std::string hex;
            words >> code >> count >> hex;
            file->pages.back().ascii[code] = fromHex(hex);
        }
    }
    return files;
}

// Parsed at the first call and shared by the tests afterwards. A missing expectations file gives
// an empty map instead of an exception, and EveryFileHasExpectations reports it.
const std::map<std::string, FileFacts>& expectations()
{
    static const std::map<std::string, FileFacts> files = [] {
        std::ifstream in(QV_CORPUS_EXPECTED);
        return in ? parseExpectations(in) : std::map<std::string, FileFacts>{};
    }();
    return files;
}

// Runs while gtest registers the cases, before a test could report anything. The error_code
// overload therefore matters: a missing folder gives an empty list, where the throwing form would
// end the whole program.
std::vector<std::string> corpusFiles()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(QV_CORPUS_DIR, error))
        if (entry.is_regular_file() && entry.path().filename() != "LICENSE")
            names.push_back(entry.path().filename().string());
    // Directory order is unspecified. Sorting keeps the case order stable and matches the key
    // order of the expectations map, which EveryFileHasExpectations compares with this list.
    std::sort(names.begin(), names.end());
    return names;
}

// Binary mode keeps the bytes free of newline translation. A file that cannot be opened gives an
// empty vector, which the callers notice by its size or by the failed open.
std::vector<uint8_t> readFile(const std::string& name)
{
    std::ifstream in(fs::path(QV_CORPUS_DIR) / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------------------
// The reader's rules over tifffile's values.

// Why the reader must refuse this directory, when it must. Every reason is a rule of the
// directory reader, checked here against the values tifffile read from the file.
std::optional<std::string> refusal(const PageFacts& p)
{
    // Checked first because the rules below compare value counts with it.
    const uint64_t samples = p.first(tag::SamplesPerPixel, 1);
    if (samples < 1 || samples > 4)
        return "SamplesPerPixel " + std::to_string(samples) + ": the reader takes 1 to 4 samples";
    if (const IntegerTag* t = p.tag(tag::RowsPerStrip);
        t != nullptr && p.first(tag::RowsPerStrip, 1) == 0)
        return "RowsPerStrip 0: a strip holds at least one row, so the value is refused";
    // One value per sample, all equal (Compression, MinSampleValue and MaxSampleValue may
    // also have a single value).
    for (uint16_t code :
         {tag::BitsPerSample, tag::Compression, tag::MinSampleValue, tag::MaxSampleValue}) {
        const IntegerTag* t = p.tag(code);
        // With 3 samples, a single Compression value passes here, but a single BitsPerSample value
        // goes on to the count check and is refused as 1 value for 3 samples.
        if (t == nullptr || (code != tag::BitsPerSample && t->count == 1)) continue;
        if (t->count != samples)
            return "tag " + std::to_string(code) + " has " + std::to_string(t->count) +
                   " values for " + std::to_string(samples) + " samples";
        for (uint64_t v : t->values)
            if (v != t->values[0])
                return "tag " + std::to_string(code) + " differs between samples";
    }
    const uint64_t bits = p.first(tag::BitsPerSample, 1);
    if (const IntegerTag* t = p.tag(tag::ColorMap)) {
        // This has to come before the shifts below, which would overflow 32 bits for large values
        // of bits.
        if (bits > 16)
            return "a ColorMap with " + std::to_string(bits) + " bits per sample (at most 16)";
        // The map holds three tables of 2^bits entries: 8 bits per sample need 3 << 8 = 768
        // values, 4 bits need 48.
        if (t->count != 3u << bits)
            return "ColorMap has " + std::to_string(t->count) + " values, while " +
                   std::to_string(bits) + " bits per sample need 3 x 2^" + std::to_string(bits) +
                   " = " + std::to_string(3u << bits);
    }
    for (auto [code, low, high] :
         {std::tuple{tag::PlanarConfiguration, 1, 2}, std::tuple{tag::FillOrder, 1, 2},
          std::tuple{tag::ResolutionUnit, 1, 3}}) {
        // The low bound stands in for an absent tag, so absence passes. It is not meant as the
        // format's default: for ResolutionUnit that is 2, and either value lies in range.
        const uint64_t v = p.first(code, static_cast<uint64_t>(low));
        if (v < static_cast<uint64_t>(low) || v > static_cast<uint64_t>(high))
            return "tag " + std::to_string(code) + " holds " + std::to_string(v) + ", out of range";
    }
    const bool tiled = p.tag(tag::TileWidth) != nullptr || p.tag(tag::TileLength) != nullptr;
    if (tiled && p.first(tag::ImageDepth, 1) == 0) return "a tiled image of ImageDepth 0";
    return std::nullopt;
}

// One of the two tags is enough. expectDirectory() then expects 0xFFFFFFFF for the extent that is
// missing.
bool isTiledPage(const PageFacts& p)
{
    return p.tag(tag::TileWidth) != nullptr || p.tag(tag::TileLength) != nullptr;
}

// Prefers the array that fits the layout and falls back to the other kind, so a tiled page that
// carries only StripOffsets still has its blocks. Null means that neither tag is there.
const IntegerTag* offsetsOf(const PageFacts& p)
{
    const IntegerTag* t = p.tag(isTiledPage(p) ? tag::TileOffsets : tag::StripOffsets);
    return t != nullptr ? t : p.tag(isTiledPage(p) ? tag::StripOffsets : tag::TileOffsets);
}

// The same fallback, decided independently of offsetsOf(): the offsets may come from a tile tag
// and the counts from a strip tag.
const IntegerTag* byteCountsOf(const PageFacts& p)
{
    const IntegerTag* t = p.tag(isTiledPage(p) ? tag::TileByteCounts : tag::StripByteCounts);
    return t != nullptr ? t : p.tag(isTiledPage(p) ? tag::StripByteCounts : tag::TileByteCounts);
}

// A single strip or tile without a byte count, or with 0, gets one estimated.
bool estimated(const PageFacts& p)
{
    // Only a lone zero is replaced: {0} is estimated, while {0, 0} is taken as stored.
    const IntegerTag* counts = byteCountsOf(p);
    return counts == nullptr || (counts->values.size() == 1 && counts->values[0] == 0);
}

// Bytes of one row in one plane, rounded up. Three RGB pixels of 8 bits give (72 + 7) / 8 = 9
// bytes when contiguous and (24 + 7) / 8 = 3 in separate planes; 12 bilevel pixels give 2.
uint64_t rowBytes(const PageFacts& p)
{
    const uint64_t samples =
        p.first(tag::PlanarConfiguration, 1) == 2 ? 1 : p.first(tag::SamplesPerPixel, 1);
    return (p.first(tag::BitsPerSample, 1) * p.first(tag::ImageWidth, 0) * samples + 7) / 8;
}

void expectText(TiffFile* tif, const PageFacts& p, uint16_t code)
{
    SCOPED_TRACE("text tag " + std::to_string(code));
    char* value = nullptr;
    const int present = getField(tif, code, &value);
    auto it = p.ascii.find(code);
    if (it == p.ascii.end()) {
        EXPECT_EQ(present, 0);
        return;
    }
    ASSERT_EQ(present, 1);
    // A null pointer must stop here, before std::string reads from it. In the comparison, bytes
    // "ab", NUL, "cd" count as "ab"; without a NUL, find gives npos and substr keeps all of them.
    ASSERT_NE(value, nullptr);
    // The text is the entry's bytes up to the first NUL, never beyond its count.
    EXPECT_EQ(std::string(value), it->second.substr(0, it->second.find('\0')));
}

// The current directory holds what tifffile read, through the reader's rules.
void expectDirectory(TiffFile* tif, const PageFacts& p)
{
    // The caller must have made this page current with setDirectory() and checked that refusal()
    // lets it pass. A failed ASSERT leaves only this function, so the caller still goes on to the
    // next directory.
    const TiffDirectory& d = tif->dir;
    EXPECT_EQ(tif->dirOffset, p.offset);
    EXPECT_EQ(d.imageWidth, p.first(tag::ImageWidth, 0));
    EXPECT_EQ(d.imageLength, p.first(tag::ImageLength, 0));
    // Absent tags read as their TIFF 6.0 defaults.
    EXPECT_EQ(d.samplesPerPixel, p.first(tag::SamplesPerPixel, 1));
    // The first value speaks for all samples, since refusal() has ruled out pages whose samples
    // differ.
    EXPECT_EQ(d.bitsPerSample, p.first(tag::BitsPerSample, 1));
    EXPECT_EQ(d.compression, p.first(tag::Compression, 1));
    EXPECT_EQ(d.planarConfig, p.first(tag::PlanarConfiguration, 1));
    EXPECT_EQ(d.fillOrder, p.first(tag::FillOrder, 1));
    EXPECT_EQ(d.predictor, p.first(tag::Predictor, 1));
    const uint64_t orientation = p.first(tag::Orientation, 1);
    // An orientation outside 1 to 8 does not refuse the directory; 0 or 9 is expected to read as
    // 1.
    EXPECT_EQ(d.orientation, orientation >= 1 && orientation <= 8 ? orientation : 1);
    uint32_t photometric = 0;
    // This tag has no default, so getField's result is checked as well: 0 when the file lacks the
    // tag.
    EXPECT_EQ(getField(tif, tag::PhotometricInterpretation, &photometric),
              p.tag(tag::PhotometricInterpretation) ? 1 : 0);
    if (p.tag(tag::PhotometricInterpretation)) {
        EXPECT_EQ(photometric, p.first(tag::PhotometricInterpretation, 0));
    }
    EXPECT_EQ(d.extraSamples, p.first(tag::ExtraSamples, 0));

    // NewSubfileType, or the old SubfileType mapped (2 reduced -> 1, 3 page -> 2, else 0).
    uint64_t subfile = p.first(tag::NewSubfileType, 0);
    // When a page has both tags, the old one decides.
    if (const IntegerTag* old = p.tag(tag::SubfileType))
        subfile = old->values[0] == 2 ? 1 : old->values[0] == 3 ? 2 : 0;
    EXPECT_EQ(d.subfileType, subfile);

    // Strips or tiles, their offsets and byte counts.
    const bool tiled = isTiledPage(p);
    EXPECT_EQ(isTiled(tif), tiled ? 1 : 0);
    if (tiled) {
        EXPECT_EQ(d.tileWidth, p.first(tag::TileWidth, 0xFFFFFFFF));
        EXPECT_EQ(d.tileLength, p.first(tag::TileLength, 0xFFFFFFFF));
    }
    const IntegerTag* offsets = offsetsOf(p);
    const uint64_t blocks = offsets != nullptr ? offsets->values.size() : 0;
    // Fatal, because the loops below index the expected values up to nStrips. It also covers a
    // null offsets pointer: blocks is 0 then, and the loop does not run.
    ASSERT_EQ(d.nStrips, blocks);
    for (uint32_t i = 0; i < d.nStrips; ++i)
        EXPECT_EQ(d.stripOffset[i], offsets->values[i]) << "offset " << i;
    ASSERT_NE(d.stripByteCount, nullptr);
    if (!estimated(p)) {
        // Not null here, since estimated() is true for a page without byte counts.
        const IntegerTag* counts = byteCountsOf(p);
        for (uint32_t i = 0; i < d.nStrips; ++i)
            EXPECT_EQ(d.stripByteCount[i], counts->values[i]) << "count " << i;
    } else if (d.compression == 1) {
        // Uncompressed: the rows' bytes, ((samples x bits x width + 7) / 8) x length.
        const uint64_t all = (p.first(tag::SamplesPerPixel, 1) * p.first(tag::BitsPerSample, 1) *
                                  p.first(tag::ImageWidth, 0) +
                              7) /
                             8 * p.first(tag::ImageLength, 0);
        // The row is rounded up before it is multiplied: 12 bilevel pixels by 10 rows give (12 +
        // 7) / 8 x 10 = 20 bytes, not 15. Unlike in rowBytes(), all samples count, whatever the
        // PlanarConfiguration.
        EXPECT_EQ(d.stripByteCount[0], all) << "estimated from the uncompressed size";
    } else {
        ADD_FAILURE() << "a compressed file without byte counts: its estimate needs the file's "
                         "entry sizes, which this test does not yet compute";
    }
    // RowsPerStrip as stored; without it, all rows are one strip (0xFFFFFFFF), and an
    // estimate sets it to the image's rows.
    const uint64_t rows = p.tag(tag::RowsPerStrip) != nullptr ? p.first(tag::RowsPerStrip, 0)
                          : estimated(p)                      ? p.first(tag::ImageLength, 0)
                                                              : 0xFFFFFFFFu;
    if (!tiled) {
        EXPECT_EQ(d.rowsPerStrip, rows);
    }

    // 2^bits - 1 when the file has no MaxSampleValue.
    const uint64_t bits = p.first(tag::BitsPerSample, 1);
    // 8 bits give 255. From 32 bits on the default stays at 0xFFFFFFFF, which also keeps the shift
    // narrower than its 64-bit operand.
    EXPECT_EQ(d.maxSampleValue,
              p.first(tag::MaxSampleValue, bits >= 32 ? 0xFFFFFFFFu : (1ull << bits) - 1));

    if (const IntegerTag* page = p.tag(tag::PageNumber)) {
        EXPECT_EQ(d.pageNumber[0], page->values[0]);
        EXPECT_EQ(d.pageNumber[1], page->values[1]);
    }
    if (const IntegerTag* map = p.tag(tag::ColorMap)) {
        // refusal() has already held bits to 16 and the count to 3 x 2^bits. The tables lie one
        // after another, red, green, blue: at 8 bits, entry 5 of green is value 256 + 5 = 261.
        const uint32_t n = 1u << bits;
        ASSERT_EQ(d.colormapLength, n);
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(d.colormap[c][i], map->values[c * n + i]) << c << ' ' << i;
    } else {
        EXPECT_EQ(d.colormap[0], nullptr);
    }
    for (uint16_t code : {tag::XResolution, tag::YResolution}) {
        auto it = p.rationals.find(code);
        if (it == p.rationals.end()) continue;  // tifffile drops rationals it cannot read
        // A zero denominator is expected to read as 1, not as infinity. Otherwise the division is
        // done in double and narrowed once, and EXPECT_FLOAT_EQ allows for the last bits of
        // rounding.
        const auto [numerator, denominator] = it->second;
        float value = 0;
        ASSERT_EQ(getField(tif, code, &value), 1);
        EXPECT_FLOAT_EQ(value, denominator == 0
                                   ? 1.0f
                                   : static_cast<float>(double(numerator) / double(denominator)));
    }
    for (uint16_t code :
         {tag::DocumentName, tag::ImageDescription, tag::Make, tag::Model, tag::PageName,
          tag::Software, tag::DateTime, tag::Artist, tag::HostComputer})
        expectText(tif, p, code);
}

// gtest takes only letters, digits and underscores in a case name, so "a-b.tif" becomes "a_b_tif".
// Names must also be unique, so two corpus files may not differ in punctuation alone. The cast
// matters because isalnum is undefined for negative char values.
std::string testName(const std::string& file)
{
    std::string name;
    for (char c : file) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// ---------------------------------------------------------------------------------------

TEST(Corpus, EveryFileHasExpectations)
{
    const std::vector<std::string> files = corpusFiles();
    ASSERT_FALSE(files.empty()) << "no corpus at " << QV_CORPUS_DIR;
    ASSERT_FALSE(expectations().empty()) << "no expectations at " << QV_CORPUS_EXPECTED;
    std::vector<std::string> expected;
    for (const auto& [name, facts] : expectations()) expected.push_back(name);
    // Catches both a file without expectations and expectations whose file is gone. The map yields
    // its names in sorted order, as corpusFiles() does, so the vectors compare directly.
    EXPECT_EQ(expected, files) << "the expectations are stale: rebuild to rerun expected.py";
}

class CorpusFile : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(, CorpusFile, ::testing::ValuesIn(corpusFiles()),
                         [](const auto& info) { return testName(info.param); });
// Without the corpus there are no files, and so no cases: that is not a mistake.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusFile);

TEST_P(CorpusFile, OpensAsItsBytesSayOrIsRefused)
{
    const std::string& name = GetParam();
    auto it = expectations().find(name);
    ASSERT_NE(it, expectations().end())
        << name << " has no expectations: rebuild to rerun expected.py";
    const FileFacts& facts = it->second;
    const std::vector<uint8_t> bytes = readFile(name);
    // Expectations made from other contents of the file would give misleading failures further
    // down, so a different size stops the test here.
    ASSERT_EQ(bytes.size(), facts.size);

    // Has to outlive tif, which reads through it until closeTiff().
    MemoryStream stream(bytes, 0);
    TiffFile* tif = openTiff(&stream);
    std::ostringstream outcome;
    // The order of the cases matters: a file with an error may have no pages to look at. A refused
    // first directory makes openTiff() itself fail, while a later one only makes setDirectory()
    // fail.
    if (!facts.error.empty()) {
        EXPECT_EQ(tif, nullptr) << "tifffile cannot read it (" << facts.error
                                << ") but the reader opened it";
        outcome << "refused, as by tifffile: " << facts.error;
    } else if (const std::optional<std::string> reason = refusal(facts.pages.at(0))) {
        EXPECT_EQ(tif, nullptr) << "must be refused: " << *reason;
        outcome << "refused: " << *reason;
    } else {
        ASSERT_NE(tif, nullptr) << "refused, though no rule refuses it";
        const int32_t pages = static_cast<int32_t>(facts.pages.size());
        for (int32_t k = 0; k < pages; ++k) {
            SCOPED_TRACE("directory " + std::to_string(k));
            const std::optional<std::string> reason = refusal(facts.pages[static_cast<size_t>(k)]);
            // A refused directory in the middle does not end the loop: the ones after it must
            // still be reachable by number.
            EXPECT_EQ(setDirectory(tif, k), reason ? 0 : 1) << reason.value_or("");
            if (!reason) expectDirectory(tif, facts.pages[static_cast<size_t>(k)]);
        }
        // The chain ends where tifffile's does.
        EXPECT_EQ(setDirectory(tif, pages), 0);
        // The failed step past the end still moves the reader: with 3 directories, asking for
        // number 3 leaves the current number at 2 and the offset at 0.
        EXPECT_EQ(currentDirectory(tif), pages - 1);
        EXPECT_EQ(tif->dirOffset, 0u);
        outcome << "opens, " << pages << (pages == 1 ? " directory" : " directories");
    }
    // After an expected refusal tif is null here, so closeTiff() has to accept null.
    closeTiff(tif);
    RecordProperty("outcome", outcome.str());
    std::cout << "[ corpus   ] " << name << ": " << outcome.str() << '\n';
}

// For uncompressed stripped files in FillOrder 1 whose strips hold exactly their rows, the
// rows read one by one are the strips' stored bytes, and those are the file's bytes at the
// offsets tifffile found.
TEST(Corpus, RowsAgreeWithRawStrips)
{
    std::vector<std::string> compared;
    for (const std::string& name : corpusFiles()) {
        auto it = expectations().find(name);
        if (it == expectations().end() || !it->second.error.empty() || it->second.pages.empty())
            continue;
        const PageFacts& p = it->second.pages[0];
        const IntegerTag* offsets = offsetsOf(p);
        const IntegerTag* counts = byteCountsOf(p);
        // FillOrder 2 is left out because bilevel rows then come back with their bits reversed
        // while raw strips stay as stored; with compression, rows and strips would differ as well.
        if (refusal(p) || isTiledPage(p) || p.first(tag::Compression, 1) != 1 ||
            p.first(tag::FillOrder, 1) != 1 || offsets == nullptr || counts == nullptr)
            continue;
        const uint64_t length = p.first(tag::ImageLength, 0);
        // A missing or oversized RowsPerStrip means one strip of the whole image. An image without
        // rows gives 0, which the next steps must not divide by.
        const uint64_t perStrip = std::min<uint64_t>(p.first(tag::RowsPerStrip, length), length);
        const uint64_t planes =
            p.first(tag::PlanarConfiguration, 1) == 2 ? p.first(tag::SamplesPerPixel, 1) : 1;
        // Rounds up: 100 rows in strips of 8 make (100 + 7) / 8 = 13 strips.
        const uint64_t stripsPerPlane = perStrip == 0 ? 0 : (length + perStrip - 1) / perStrip;
        if (counts->values.size() != stripsPerPlane * planes || stripsPerPlane == 0) continue;
        bool exact = true;
        for (size_t s = 0; s < counts->values.size(); ++s) {
            // The modulo starts the rows again at 0 for each separate plane. The last strip of a
            // plane may be short: of 100 rows in strips of 8, strip 12 starts at row 96 and holds
            // 4.
            const uint64_t first = (s % stripsPerPlane) * perStrip;
            exact = exact && counts->values[s] == std::min(perStrip, length - first) * rowBytes(p);
        }
        if (!exact) continue;

        SCOPED_TRACE(name);
        compared.push_back(name);
        const std::vector<uint8_t> bytes = readFile(name);
        MemoryStream stream(bytes, 0);
        TiffFile* tif = openTiff(&stream);
        ASSERT_NE(tif, nullptr);
        std::vector<uint8_t> rows, strips, fileBytes;
        std::vector<uint8_t> buffer(std::max<size_t>(1, tif->scanlineSizeCache));
        // Samples outside, rows inside: separate planes store all strips of sample 0 before those
        // of sample 1, so the rows gather in the order of the strips. Contiguous data makes a
        // single pass.
        for (uint32_t sample = 0; sample < planes; ++sample) {
            for (uint32_t row = 0; row < length; ++row) {
                ASSERT_EQ(readScanline(tif, buffer.data(), row, sample), 1) << "row " << row;
                // Copies by the row size and not to the buffer's end, since the buffer keeps one
                // byte even when a row has none.
                rows.insert(rows.end(), buffer.begin(), buffer.begin() + tif->scanlineSizeCache);
            }
        }
        for (uint32_t s = 0; s < tif->dir.nStrips; ++s) {
            const uint32_t count = tif->dir.stripByteCount[s];
            std::vector<uint8_t> strip(std::max<size_t>(1, count));
            ASSERT_EQ(readRawStrip(tif, s, strip.data()), int64_t{count}) << "strip " << s;
            strips.insert(strips.end(), strip.begin(), strip.begin() + count);
            // Offset and length come from tifffile, not from the reader, so a wrong offset in the
            // reader shows as a difference.
            const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(offsets->values[s]);
            fileBytes.insert(fileBytes.end(), at,
                             at + static_cast<std::ptrdiff_t>(counts->values[s]));
        }
        // A difference here points at the row positions, one in the next check at the strip
        // offsets or the raw read.
        EXPECT_EQ(rows, strips);
        EXPECT_EQ(strips, fileBytes);
        closeTiff(tif);
    }
    // Without this the test would pass when the filters above skip every file.
    EXPECT_FALSE(compared.empty()) << "no corpus file qualifies: the check compared nothing";
    std::string list;
    for (const std::string& name : compared) list += (list.empty() ? "" : ", ") + name;
    RecordProperty("compared", list);
    std::cout << "[ corpus   ] rows = raw strips for: " << list << '\n';
}

}  // namespace
