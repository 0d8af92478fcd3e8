/*
 * Renders a finished file record as aligned lines of text. The lines on the file and module come
 * first, then one block per image, built by looking up tag keys in that image's answers. Coded
 * values pass through tables that pair each value or flag bit with words, while texts are
 * converted from Latin-1 to UTF-8 and then made fit for a terminal. Nothing here calls the module:
 * a key without an answer gets a fallback or its line is left out.
 */
#include "host/info/info_summary.h"

#include <sstream>
#include <string>
#include <vector>

#include "host/info/json_text.h"
#include "host/support/terminal_text.h"
#include "shell/qv_interfaces.h"

namespace {

struct Meaning {
    uint32_t value;  // the value, or the bit for a set of flags
    const char* words;
};

// A tag whose value is a code: one meaning per value, or flags: one meaning per bit (none for
// the value 0).
struct CodedTag {
    // With flags set, none must not be null, because described assigns it to a string for the
    // value 0.
    uint32_t key;
    const char* label;
    bool flags;
    const char* none;  // flags: the words for 0
    std::vector<Meaning> meanings;
};

// clang-format off
const std::vector<CodedTag> CODED_TAGS = {
    {262, "photometric", false, nullptr,
     {{0, "white is zero"}, {1, "black is zero"}, {2, "RGB"}, {3, "palette"},
      {4, "transparency mask"}, {5, "separated (CMYK)"}, {6, "YCbCr"}, {8, "CIE L*a*b*"},
      {9, "ICC L*a*b*"}, {10, "ITU L*a*b*"}}},
    {284, "planes", false, nullptr, {{1, "contiguous"}, {2, "separate planes"}}},
    {266, "fill order", false, nullptr,
     {{1, "most significant bit first"}, {2, "least significant bit first"}}},
    {254, "subfile type", true, "full-resolution image",
     {{1, "reduced-resolution image"}, {2, "page of a multi-page file"},
      {4, "transparency mask"}}},
    {255, "old subfile type", false, nullptr,
     {{1, "full-resolution image"}, {2, "reduced-resolution image"},
      {3, "page of a multi-page file"}}},
    {338, "extra samples", false, nullptr,
     {{0, "unspecified"}, {1, "associated alpha"}, {2, "unassociated alpha"}}},
    {317, "predictor", false, nullptr,
     {{1, "none"}, {2, "horizontal differencing"}, {3, "floating point"}}},
    {263, "thresholding", false, nullptr,
     {{1, "none (line art or a scan)"}, {2, "ordered dither or halftone"},
      {3, "randomized (error diffusion)"}}},
    {292, "group 3 options", true, "one-dimensional coding",
     {{1, "two-dimensional coding"}, {2, "uncompressed mode"}, {4, "fill bits before EOL"}}},
    {293, "group 4 options", true, "none", {{2, "uncompressed mode"}}},
    {327, "clean fax data", false, nullptr,
     {{0, "clean"}, {1, "regenerated"}, {2, "unclean"}}},
};
// clang-format on

// The module's transform codes (bit 0 mirrors left and right, bit 1 top and bottom, bit 2 then
// exchanges rows and columns), as what they do to the stored picture.
constexpr const char* TRANSFORMS[] = {
    "as stored",
    "mirror left and right",
    "mirror top and bottom",
    "rotate 180 degrees",
    "exchange rows and columns",
    "rotate 90 degrees counter-clockwise",
    "rotate 90 degrees clockwise",
    "exchange rows and columns across the other diagonal",
};

const std::vector<Meaning> RESOLUTION_UNITS = {
    {1, "no absolute unit"}, {2, "per inch"}, {3, "per centimetre"}};

// Texts from the file, with the words they are shown under.
constexpr std::pair<uint32_t, const char*> TEXTS[] = {
    {269, "document"}, {270, "description"}, {271, "make"},
    {272, "model"},    {285, "page name"},   {305, "software"},
    {306, "date"},     {315, "artist"},      {316, "host computer"}};

// Converts to UTF-8 before forTerminal, the module's bytes being Latin-1. "(none)" stands for a
// null pointer from the module, not for an empty text.
std::string shown(const ModuleText& text)
{
    return text ? forTerminal(utf8FromLatin1(text->c_str())) : "(none)";
}

// Numbers are written as the JSON writes them, so that the two views of a file agree.
std::string shown(const TagAnswer& answer)
{
    switch (answer.kind) {
    case AnswerKind::Integer: return std::to_string(answer.integer);
    case AnswerKind::Real: {
        // NaN and the infinities come back as JSON strings; taking the string itself avoids the
        // quotes that dump would add. Finite numbers are dumped as doubles, so a float of 0.1
        // shows as 0.10000000149011612.
        const Json value = realValue(answer.real);
        return value.is_string() ? value.get<std::string>() : value.dump();
    }
    case AnswerKind::Text: return shown(answer.text);
    case AnswerKind::BlockArray:
    case AnswerKind::ColorMap:
        // Only the number of entries is shown: a colormap at 8 bits per sample gives "768
        // value(s)".
        return answer.values ? std::to_string(answer.values->size()) + " value(s)" : "(none)";
    }
    return "-";
}

// The fallback covers only a key with no answer. A key answered with a null text still shows
// "(none)".
std::string field(const ImageRecord& image, uint32_t key, const std::string& fallback = "-")
{
    const TagAnswer* answer = image.find(key);
    return answer != nullptr ? shown(*answer) : fallback;
}

// Returns null when the table has no such value; callers must supply their own words then.
const char* wordsOf(const std::vector<Meaning>& meanings, uint32_t value)
{
    for (const Meaning& m : meanings)
        if (m.value == value) return m.words;
    return nullptr;
}

// Gives the words and then the raw number, so that an unlisted code stays readable: photometric 7
// becomes "unknown (7)".
std::string described(const CodedTag& tag, uint32_t value)
{
    std::string words;
    if (!tag.flags) {
        const char* w = wordsOf(tag.meanings, value);
        words = w != nullptr ? w : "unknown";
    } else if (value == 0) {
        words = tag.none;
    } else {
        // Names the set bits from the lowest up, and an unlisted bit by its position. Subfile type
        // 3 gives "reduced-resolution image, page of a multi-page file (3)", and 8 gives "bit 3
        // (8)".
        for (uint32_t bit = 0; bit < 32; ++bit) {
            const uint32_t flag = uint32_t{1} << bit;
            if (!(value & flag)) continue;
            const char* w = wordsOf(tag.meanings, flag);
            words +=
                (words.empty() ? "" : ", ") + (w ? std::string(w) : "bit " + std::to_string(bit));
        }
    }
    return words + " (" + std::to_string(value) + ")";
}

// Pads so that values start in one column: "size" and its colon take 5 of the 17 places, leaving
// 12 spaces. A label of 16 or more characters still gets one space.
std::string padded(const std::string& label)
{
    const size_t width = 17;
    return "  " + label + ":" +
           std::string(label.size() + 1 < width ? width - label.size() - 1 : 1, ' ');
}

// Without an answer the picture counts as stored, with no code shown. Code 5 has bits 0 and 2 set:
// mirroring left and right, then exchanging rows and columns, is the quarter turn
// counter-clockwise. Codes from 8 up lie outside the table and are shown as unknown.
std::string orientation(const ImageRecord& image)
{
    const TagAnswer* answer = image.find(274);
    if (answer == nullptr) return TRANSFORMS[0];
    const uint32_t code = answer->integer;
    return std::string(code < 8 ? TRANSFORMS[code] : "unknown") + " (code " + std::to_string(code) +
           ")";
}

void describeImage(std::ostream& out, int index, const ImageRecord& image)
{
    out << "\nimage " << index << ": page " << image.page
        << (image.reduced ? ", the reduced-resolution image" : "") << "\n";
    // Samples and bits fall back to 1 when unanswered, while a missing width or height shows as
    // "-".
    out << padded("size") << field(image, 256) << " x " << field(image, 257) << ", "
        << field(image, 277, "1") << " sample(s) of " << field(image, 258, "1") << " bit(s)\n";
    out << padded("compression") << field(image, 259, "not named by the module") << "\n";
    for (const CodedTag& tag : CODED_TAGS) {
        const TagAnswer* answer = image.find(tag.key);
        // An answer of another kind leaves integer at its default 0, which would be described as
        // if it were the value.
        if (answer != nullptr && answer->kind == AnswerKind::Integer)
            out << padded(tag.label) << described(tag, answer->integer) << "\n";
    }
    out << padded("orientation") << orientation(image) << "\n";
    const TagAnswer* inStrips = image.find(QV_KEY_STORED_IN_STRIPS);
    // Tiles are assumed only on an explicit 0; with no answer the image is described as strips.
    const bool tiled = inStrips != nullptr && inStrips->integer == 0;
    out << padded("stored in") << image.blocks.size() << (tiled ? " tile(s) of " : " strip(s)");
    if (tiled) out << field(image, 322) << " x " << field(image, 323);
    else out << " of " << field(image, 278) << " row(s)";
    out << "\n";
    // One of the two resolutions is enough for the line; the other then shows as "-".
    if (image.find(282) != nullptr || image.find(283) != nullptr) {
        const TagAnswer* unitAnswer = image.find(296);
        // Unit 2, per inch, is the default when the file's unit is not answered.
        const uint32_t unit = unitAnswer != nullptr ? unitAnswer->integer : 2;
        const char* words = wordsOf(RESOLUTION_UNITS, unit);
        out << padded("resolution") << field(image, 282) << " x " << field(image, 283) << " "
            << (words ? words : "in an unknown unit") << " (unit " << unit << ")\n";
    }
    for (const auto& [key, label] : TEXTS)
        if (image.find(key) != nullptr) out << padded(label) << field(image, key) << "\n";
}

}  // namespace

std::string summarise(const FileRecord& record)
{
    std::ostringstream out;
    out << "file:        " << forTerminal(record.file) << "\n";
    out << "module:      " << shown(record.service) << " / " << shown(record.kind) << "\n";
    out << "analyzer:    " << shown(record.typeName) << ", " << shown(record.description) << "\n";
    out << "identify:    " << record.identify
        << (record.identify == 2 ? " (a TIFF file)" : " (not a TIFF file)") << "\n";
    // Reports the reader alone, so "yes" can stand above a "why" line when identify did not return
    // 2.
    out << "opened:      " << (record.readerOpened ? "yes" : "no") << "\n";
    if (record.whyNotOpened) out << "why:         " << forTerminal(*record.whyNotOpened) << "\n";
    // Tests whether a count was recorded, not its value, so a count of 0 is still printed.
    if (record.pageCount) out << "pages:       " << *record.pageCount << "\n";
    int index = 0;
    for (const ImageRecord& image : record.images) describeImage(out, index++, image);
    return out.str();
}
