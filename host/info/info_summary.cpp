#include "host/info/info_summary.h"

#include <sstream>
#include <vector>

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
    const char* key;
    const char* label;
    bool flags;
    const char* none;  // flags: the words for 0
    std::vector<Meaning> meanings;
};

// clang-format off
const std::vector<CodedTag> CODED_TAGS = {
    {"262", "photometric", false, nullptr,
     {{0, "white is zero"}, {1, "black is zero"}, {2, "RGB"}, {3, "palette"},
      {4, "transparency mask"}, {5, "separated (CMYK)"}, {6, "YCbCr"}, {8, "CIE L*a*b*"},
      {9, "ICC L*a*b*"}, {10, "ITU L*a*b*"}}},
    {"284", "planes", false, nullptr, {{1, "contiguous"}, {2, "separate planes"}}},
    {"266", "fill order", false, nullptr,
     {{1, "most significant bit first"}, {2, "least significant bit first"}}},
    {"254", "subfile type", true, "full-resolution image",
     {{1, "reduced-resolution image"}, {2, "page of a multi-page file"},
      {4, "transparency mask"}}},
    {"255", "old subfile type", false, nullptr,
     {{1, "full-resolution image"}, {2, "reduced-resolution image"},
      {3, "page of a multi-page file"}}},
    {"338", "extra samples", false, nullptr,
     {{0, "unspecified"}, {1, "associated alpha"}, {2, "unassociated alpha"}}},
    {"317", "predictor", false, nullptr,
     {{1, "none"}, {2, "horizontal differencing"}, {3, "floating point"}}},
    {"263", "thresholding", false, nullptr,
     {{1, "none (line art or a scan)"}, {2, "ordered dither or halftone"},
      {3, "randomized (error diffusion)"}}},
    {"292", "group 3 options", true, "one-dimensional coding",
     {{1, "two-dimensional coding"}, {2, "uncompressed mode"}, {4, "fill bits before EOL"}}},
    {"293", "group 4 options", true, "none", {{2, "uncompressed mode"}}},
    {"327", "clean fax data", false, nullptr,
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
constexpr std::pair<const char*, const char*> TEXTS[] = {
    {"269", "document"}, {"270", "description"}, {"271", "make"},
    {"272", "model"},    {"285", "page name"},   {"305", "software"},
    {"306", "date"},     {"315", "artist"},      {"316", "host computer"}};

std::string shown(const Json& value)
{
    if (value.is_string()) return forTerminal(value.get<std::string>());
    if (value.is_null()) return "(none)";
    return value.dump();
}

std::string field(const Json& info, const char* key, const std::string& fallback = "-")
{
    const auto found = info.find(key);
    return found == info.end() ? fallback : shown(*found);
}

// One image's answers by key number, gathered in one pass: the summary asks some thirty keys
// of each image, which the object (its keys kept in order) would search one by one each time.
class Answers {
public:
    explicit Answers(const Json& info)
    {
        for (const auto& [key, value] : info.items()) {
            const int slot = slotOf(key.c_str());
            if (slot >= 0) slots_[slot] = &value;
        }
    }
    const Json* find(const char* key) const
    {
        const int slot = slotOf(key);
        return slot >= 0 ? slots_[slot] : nullptr;
    }
    bool contains(const char* key) const { return find(key) != nullptr; }

private:
    // Tags 254 to 338 have a slot each, and the host key 0x41F4 the last one; -1 for others.
    static constexpr unsigned long FIRST = 254, LAST = 338,
                                   STORED_IN_STRIPS = QV_KEY_STORED_IN_STRIPS;
    static int slotOf(const char* key)
    {
        unsigned long k = 0;
        for (; *key >= '0' && *key <= '9' && k <= STORED_IN_STRIPS; ++key)
            k = k * 10 + (*key - '0');
        if (*key != 0) return -1;
        if (k >= FIRST && k <= LAST) return static_cast<int>(k - FIRST);
        return k == STORED_IN_STRIPS ? static_cast<int>(LAST - FIRST + 1) : -1;
    }
    const Json* slots_[LAST - FIRST + 2] = {};
};

std::string field(const Answers& info, const char* key, const std::string& fallback = "-")
{
    const Json* value = info.find(key);
    return value != nullptr ? shown(*value) : fallback;
}

const char* wordsOf(const std::vector<Meaning>& meanings, uint32_t value)
{
    for (const Meaning& m : meanings)
        if (m.value == value) return m.words;
    return nullptr;
}

std::string described(const CodedTag& tag, uint32_t value)
{
    std::string words;
    if (!tag.flags) {
        const char* w = wordsOf(tag.meanings, value);
        words = w != nullptr ? w : "unknown";
    } else if (value == 0) {
        words = tag.none;
    } else {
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

std::string padded(const std::string& label)
{
    const size_t width = 17;
    return "  " + label + ":" +
           std::string(label.size() + 1 < width ? width - label.size() - 1 : 1, ' ');
}

std::string orientation(const Answers& info)
{
    const Json* value = info.find("274");
    if (value == nullptr) return TRANSFORMS[0];
    const uint32_t code = value->get<uint32_t>();
    return std::string(code < 8 ? TRANSFORMS[code] : "unknown") + " (code " + std::to_string(code) +
           ")";
}

void describeImage(std::ostream& out, int index, const Json& image)
{
    const Answers info(image["info"]);
    out << "\nimage " << index << ": page " << image["page"].dump()
        << (image["reduced"].get<bool>() ? ", the reduced-resolution image" : "") << "\n";
    out << padded("size") << field(info, "256") << " x " << field(info, "257") << ", "
        << field(info, "277", "1") << " sample(s) of " << field(info, "258", "1") << " bit(s)\n";
    out << padded("compression") << field(info, "259", "not named by the module") << "\n";
    for (const CodedTag& tag : CODED_TAGS) {
        const Json* value = info.find(tag.key);
        if (value != nullptr && value->is_number_unsigned())
            out << padded(tag.label) << described(tag, value->get<uint32_t>()) << "\n";
    }
    out << padded("orientation") << orientation(info) << "\n";
    const Json* inStrips = info.find("16884");
    const bool tiled = inStrips != nullptr && *inStrips == 0;
    out << padded("stored in") << image["blocks"].size() << (tiled ? " tile(s) of " : " strip(s)");
    if (tiled) out << field(info, "322") << " x " << field(info, "323");
    else out << " of " << field(info, "278") << " row(s)";
    out << "\n";
    if (info.contains("282") || info.contains("283")) {
        const Json* unitValue = info.find("296");
        const uint32_t unit = unitValue != nullptr ? unitValue->get<uint32_t>() : 2;
        const char* words = wordsOf(RESOLUTION_UNITS, unit);
        out << padded("resolution") << field(info, "282") << " x " << field(info, "283") << " "
            << (words ? words : "in an unknown unit") << " (unit " << unit << ")\n";
    }
    for (const auto& [key, label] : TEXTS)
        if (info.contains(key)) out << padded(label) << field(info, key) << "\n";
}

}  // namespace

std::string summarise(const Json& d)
{
    std::ostringstream out;
    out << "file:        " << forTerminal(d["file"].get<std::string>()) << "\n";
    out << "module:      " << field(d["module"], "service") << " / " << field(d["module"], "kind")
        << "\n";
    const Json& analyzer = d["analyzer"];
    out << "analyzer:    " << field(analyzer, "typeName") << ", " << field(analyzer, "description")
        << "\n";
    out << "identify:    " << d["identify"].dump()
        << (d["identify"] == 2 ? " (a TIFF file)" : " (not a TIFF file)") << "\n";
    out << "opened:      " << (d["opened"].get<bool>() ? "yes" : "no") << "\n";
    if (d.contains("pageCount")) out << "pages:       " << d["pageCount"].dump() << "\n";
    int index = 0;
    for (const Json& image : d["images"]) describeImage(out, index++, image);
    return out.str();
}
