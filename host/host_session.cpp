#include "host_session.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "sha256.h"

namespace {

// Keys of a described image, in the order they are reported.
constexpr uint32_t INFO_KEYS[] = {254, 255, 256, 257, 258, 259, 262, 263, 266, 269, 270, 271, 272,
                                  273, 274, 277, 278, 279, 280, 281, 282, 283, 284, 285, 286, 287,
                                  292, 293, 296, 297, 305, 306, 315, 316, 317, 320, 321, 322, 323,
                                  324, 325, 326, 327, 328, 338, 16642, 16650, 16668, 16884, 16890};

constexpr uint32_t KEY_STORED_IN_STRIPS = 0x41F4;
constexpr uint32_t KEY_PAGE_COUNT = 0x41FA;
constexpr uint32_t KEY_IS_COMPRESSED = 0x4206;
constexpr int MAX_VISITS = 100000;

enum class KeyKind { Integer, Text, Real, BlockArray, ColorMap };

KeyKind kindOf(uint32_t key)
{
    switch (key) {
    case 259: case 269: case 270: case 271: case 272: case 285: case 305: case 306: case 315:
    case 316:
        return KeyKind::Text;
    case 282: case 283: case 286: case 287:
        return KeyKind::Real;
    case 273: case 279: case 324: case 325:
        return KeyKind::BlockArray;
    case 320:
        return KeyKind::ColorMap;
    default:
        return KeyKind::Integer;
    }
}

uint32_t integerOr(QvImageReader& reader, uint32_t key, uint32_t fallback)
{
    const Answer a = ask(reader, key);
    return a.answered ? a.slot.integer : fallback;
}

Json realValue(float value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return static_cast<double>(value);
}

Json arrayValue(const void* pointer, uint64_t count, unsigned width)
{
    if (pointer == nullptr) return nullptr;
    Json values = Json::array();
    for (uint64_t i = 0; i < count; ++i) {
        if (width == 4) values.push_back(static_cast<const uint32_t*>(pointer)[i]);
        else values.push_back(static_cast<const uint16_t*>(pointer)[i]);
    }
    return values;
}

Json describeBlocks(QvImageReader& reader, uint64_t count, uint64_t fileSize)
{
    Json blocks = Json::array();
    const Answer counts = ask(reader, 279);
    if (!counts.answered || counts.slot.pointer == nullptr) return blocks;
    const auto* byteCounts = static_cast<const uint32_t*>(counts.slot.pointer);
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t bytes = byteCounts[i];
        Json block = {{"bytes", bytes}};
        if (bytes > fileSize) {
            block["skipped"] = true;
        } else {
            std::vector<uint8_t> buffer(bytes);
            reader.hold();
            const int32_t result = reader.readRawBlock(static_cast<uint32_t>(i), buffer.data());
            reader.release();
            if (result == 1) block["sha256"] = Sha256::of(buffer.data(), buffer.size());
            else block["error"] = true;
        }
        blocks.push_back(block);
    }
    return blocks;
}

Json describeRows(QvImageReader& reader, uint64_t fileSize)
{
    const uint64_t size = rowBytes(reader);
    const uint64_t length = integerOr(reader, 257, 0);
    Json rows = {{"rowBytes", size}};
    if (size * length > 4 * fileSize + 4096) {
        rows["skipped"] = true;
        return rows;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    Sha256 hash;
    uint64_t read = 0;
    reader.hold();
    for (uint64_t r = 0; r < length; ++r) {
        if (reader.readRow(static_cast<uint32_t>(r), buffer.data()) != 1) continue;
        hash.update(buffer.data(), buffer.size());
        ++read;
    }
    reader.release();
    rows["read"] = read;
    rows["sha256"] = hash.hexDigest();
    return rows;
}

Json describeImage(QvImageReader& reader, int32_t page, bool reduced, uint64_t fileSize)
{
    Json image = {{"page", page}, {"reduced", reduced}};
    image["compressed"] = ask(reader, KEY_IS_COMPRESSED).answered;
    const uint64_t blocks = blockCount(reader);
    const uint32_t bitsPerSample = integerOr(reader, 258, 1);
    Json info = Json::object();
    for (uint32_t key : INFO_KEYS) {
        const Answer a = ask(reader, key);
        if (!a.answered) continue;
        Json& value = info[std::to_string(key)];
        switch (kindOf(key)) {
        case KeyKind::Text:
            value = textValue(static_cast<const char*>(a.slot.pointer));
            break;
        case KeyKind::Real:
            value = realValue(a.slot.real);
            break;
        case KeyKind::BlockArray:
            value = arrayValue(a.slot.pointer, blocks, 4);
            break;
        case KeyKind::ColorMap:
            value = arrayValue(a.slot.pointer, bitsPerSample < 32 ? 3ull << bitsPerSample : 0, 2);
            break;
        case KeyKind::Integer:
            value = a.slot.integer;
            break;
        }
    }
    image["info"] = info;
    image["blocks"] = describeBlocks(reader, blocks, fileSize);
    const Answer compression = ask(reader, 259);
    const bool uncompressed = compression.answered && compression.slot.pointer != nullptr &&
                              std::strncmp(static_cast<const char*>(compression.slot.pointer),
                                           "UNCOMPRESSED", 12) == 0;
    if (uncompressed && integerOr(reader, KEY_STORED_IN_STRIPS, 0) == 1)
        image["rows"] = describeRows(reader, fileSize);
    return image;
}

}  // namespace

ReaderSession startSession(LoadedModule& module)
{
    ReaderSession session;
    session.analyzer.reset(module.newQvFileAnalyzer());
    if (!session.analyzer) throw std::runtime_error("the module could not create an analyzer");
    return session;
}

void openReader(ReaderSession& session, QvStream& stream)
{
    session.reader.reset(session.analyzer->createReader(&stream));
    if (!session.reader) throw std::runtime_error("the module could not create a reader");
    session.opened = session.reader->open(0) == 1;
}

ReaderSession openReader(LoadedModule& module, QvStream& stream)
{
    ReaderSession session = startSession(module);
    openReader(session, stream);
    return session;
}

Answer ask(QvImageReader& reader, uint32_t key)
{
    Answer a;
    a.answered = reader.getInfo(key, &a.slot) == 1;
    return a;
}

void visitImages(QvImageReader& reader, const std::function<void(int32_t, bool)>& visit)
{
    int32_t page = reader.stepPages(0);
    visit(page, false);
    for (int visits = 1; visits < MAX_VISITS; ++visits) {
        const int32_t next = reader.stepPages(1);
        if (next == page) break;
        page = next;
        visit(page, false);
    }
    reader.stepPages(-2147483647);
    const uint32_t fullWidth = integerOr(reader, 256, 0);
    const uint32_t reducedWidth = 0;
    if (reader.selectSubfile(256, &reducedWidth) == 1) {
        const Answer type = ask(reader, 254);
        if (type.answered && (type.slot.integer & 1)) visit(reader.stepPages(0), true);
        reader.selectSubfile(256, &fullWidth);
    }
}

uint64_t blockCount(QvImageReader& reader)
{
    const uint64_t width = integerOr(reader, 256, 0);
    const uint64_t length = integerOr(reader, 257, 0);
    uint64_t count;
    if (integerOr(reader, KEY_STORED_IN_STRIPS, 1) == 0) {
        const uint64_t tileWidth = integerOr(reader, 322, 0);
        const uint64_t tileLength = integerOr(reader, 323, 0);
        if (width == 0 || length == 0 || tileWidth == 0 || tileLength == 0) return 0;
        count = ((width + tileWidth - 1) / tileWidth) * ((length + tileLength - 1) / tileLength);
    } else {
        const Answer rows = ask(reader, 278);
        if (length == 0) count = 0;
        else if (!rows.answered || rows.slot.integer == 0) count = 1;
        else count = (length + rows.slot.integer - 1) / rows.slot.integer;
    }
    if (integerOr(reader, 284, 1) == 2) count *= integerOr(reader, 277, 1);
    return count;
}

uint64_t rowBytes(QvImageReader& reader)
{
    const uint64_t bits = integerOr(reader, 258, 1);
    const uint64_t width = integerOr(reader, 256, 0);
    const uint64_t samples = integerOr(reader, 284, 1) == 1 ? integerOr(reader, 277, 1) : 1;
    return (bits * width * samples + 7) / 8;
}

Json textValue(const char* text)
{
    if (text == nullptr) return nullptr;
    std::string utf8;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p < 0x80) {
            utf8 += static_cast<char>(*p);
        } else {
            utf8 += static_cast<char>(0xC0 | (*p >> 6));
            utf8 += static_cast<char>(0x80 | (*p & 0x3F));
        }
    }
    return utf8;
}

Json describeFile(LoadedModule& module, QvStream& stream, const std::string& file, bool& opened)
{
    Json out;
    out["file"] = file;
    out["module"] = {{"service", textValue(module.moduleIdentify(0))},
                     {"kind", textValue(module.moduleIdentify(1))}};
    ReaderSession session = startSession(module);
    QvFileAnalyzer* analyzer = session.analyzer.get();
    Json extensions = Json::array();
    if (const char* const* list = analyzer->extensions())
        for (; *list != nullptr; ++list) extensions.push_back(textValue(*list));
    out["analyzer"] = {{"typeName", textValue(analyzer->typeName())},
                       {"description", textValue(analyzer->description())},
                       {"extensions", extensions},
                       {"notice", textValue(analyzer->notice())}};
    stream.seek(0, 0);
    const int32_t identified = analyzer->identify(&stream, "TIFF");
    out["identify"] = identified;

    openReader(session, stream);
    QvImageReader* reader = session.reader.get();
    opened = session.opened;
    out["opened"] = opened;
    Json images = Json::array();
    if (opened) {
        out["pageCount"] = integerOr(*reader, KEY_PAGE_COUNT, 0);
        const uint64_t fileSize = stream.size();
        visitImages(*reader, [&](int32_t page, bool reduced) {
            images.push_back(describeImage(*reader, page, reduced, fileSize));
        });
    }
    out["images"] = images;
    reader->close();
    opened = opened && identified == 2;
    return out;
}

namespace {

std::string field(const Json& info, const char* key, const std::string& fallback = "-")
{
    if (!info.contains(key)) return fallback;
    const Json& value = info[key];
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "(none)";
    return value.dump();
}

const char* photometricName(uint32_t value)
{
    static constexpr const char* names[] = {"WhiteIsZero", "BlackIsZero", "RGB", "Palette",
                                            "TransparencyMask", "CMYK", "YCbCr"};
    return value < 7 ? names[value] : "other";
}

const char* unitName(uint32_t unit)
{
    return unit == 1 ? "no unit" : unit == 3 ? "per centimetre" : "per inch";
}

}  // namespace

std::string summarise(const Json& d)
{
    std::ostringstream out;
    out << "file:        " << d["file"].get<std::string>() << "\n";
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
    for (const Json& image : d["images"]) {
        const Json& info = image["info"];
        out << "\nimage " << ++index << ": page " << image["page"].dump()
            << (image["reduced"].get<bool>() ? ", the reduced-resolution image" : "") << "\n";
        out << "  size:        " << field(info, "256") << " x " << field(info, "257") << ", "
            << field(info, "277", "1") << " sample(s) of " << field(info, "258", "1") << " bit(s)\n";
        out << "  compression: " << field(info, "259") << "\n";
        if (info.contains("262"))
            out << "  photometric: " << info["262"].dump() << " ("
                << photometricName(info["262"].get<uint32_t>()) << ")\n";
        out << "  orientation: code " << field(info, "274", "0") << "\n";
        const bool tiled = info.contains("16884") && info["16884"] == 0;
        out << "  stored in:   " << image["blocks"].size() << (tiled ? " tile(s) of " : " strip(s)");
        if (tiled) out << field(info, "322") << " x " << field(info, "323");
        else out << " of " << field(info, "278") << " row(s)";
        out << "\n";
        if (info.contains("282") || info.contains("283"))
            out << "  resolution:  " << field(info, "282") << " x " << field(info, "283") << " "
                << unitName(info.contains("296") ? info["296"].get<uint32_t>() : 2) << "\n";
        for (const auto& [key, name] : {std::pair{"269", "document"}, {"270", "description"},
                                        {"271", "make"}, {"272", "model"}, {"285", "page name"},
                                        {"305", "software"}, {"306", "date"}, {"315", "artist"},
                                        {"316", "host computer"}}) {
            if (info.contains(key)) out << "  " << name << ": " << field(info, key) << "\n";
        }
    }
    return out.str();
}
