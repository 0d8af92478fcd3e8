/*
 * Drives the module over one stream and turns its answers into JSON and into text for a person. A
 * session is built in order: startSession makes the analyzer, then openReader makes the reader
 * from that analyzer and opens it on the stream. describeFile needs no session: it walks the
 * stream through the module's exports and gives a JSON document. summarise reads such a document
 * by its keys and asks the module nothing.
 */
#include "host_session.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "info_json.h"
#include "info_walk.h"

ReaderSession startSession(LoadedModule& module)
{
    ReaderSession session;
    session.analyzer.reset(module.newQvFileAnalyzer());
    if (!session.analyzer) throw std::runtime_error("the module could not create an analyzer");
    return session;
}

// Needs the analyzer that startSession made. Failing to create a reader throws, but a reader that
// does not open the stream stays in the session with opened false.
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
    // Any return but 1 counts as no answer, so check answered before using the slot.
    a.answered = qvAsk(&reader, key, &a.slot) == 1;
    return a;
}

void visitImages(QvImageReader& reader, const std::function<void(int32_t, bool)>& visit)
{
    using Visit = std::function<void(int32_t, bool)>;
    // The lambda captures nothing, so it can serve as a plain callback; the address of visit
    // travels as its context. The const_cast only fits the void pointer, as the lambda puts const
    // back before calling.
    qvVisitImages(
        &reader,
        [](void* context, int32_t page, int32_t reduced) {
            (*static_cast<const Visit*>(context))(page, reduced != 0);
        },
        const_cast<Visit*>(&visit));
}

uint64_t blockCount(QvImageReader& reader) { return qvBlockCount(&reader); }

uint64_t rowBytes(QvImageReader& reader) { return qvRowBytes(&reader); }

Json describeFile(LoadedModule& module, QvStream& stream, const std::string& file, bool& opened)
{
    InfoJsonBuilder builder(file);
    const QvModuleExports exports{module.moduleIdentify, module.newQvFileAnalyzer};
    // The walk is an argument of finish, so it has fed the builder's sink to its end before finish
    // starts.
    return builder.finish(qvWalkInfo(&exports, &stream, builder.sink()), opened);
}

namespace {

// Text comes out without JSON quotes, null as (none), anything else as its JSON. The contains
// check comes first because [] on a const object must not meet a missing key.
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
    static constexpr const char* names[] = {"WhiteIsZero",      "BlackIsZero", "RGB",  "Palette",
                                            "TransparencyMask", "CMYK",        "YCbCr"};
    return value < 7 ? names[value] : "other";
}

const char* unitName(uint32_t unit)
{
    // Every code but 1 and 3 reads as inches, including the 2 that summarise passes when key 296
    // is missing.
    return unit == 1 ? "no unit" : unit == 3 ? "per centimetre" : "per inch";
}

}  // namespace

// Keys read here directly with [], such as module, identify and images, must exist in d; pageCount
// and the entries of info may be missing.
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
            << field(info, "277", "1") << " sample(s) of " << field(info, "258", "1")
            << " bit(s)\n";
        out << "  compression: " << field(info, "259") << "\n";
        if (info.contains("262"))
            out << "  photometric: " << info["262"].dump() << " ("
                << photometricName(info["262"].get<uint32_t>()) << ")\n";
        out << "  orientation: code " << field(info, "274", "0") << "\n";
        // Without key 16884 the image is described in strips, as it is for any value but 0.
        const bool tiled = info.contains("16884") && info["16884"] == 0;
        out << "  stored in:   " << image["blocks"].size()
            << (tiled ? " tile(s) of " : " strip(s)");
        if (tiled) out << field(info, "322") << " x " << field(info, "323");
        else out << " of " << field(info, "278") << " row(s)";
        out << "\n";
        if (info.contains("282") || info.contains("283"))
            out << "  resolution:  " << field(info, "282") << " x " << field(info, "283") << " "
                << unitName(info.contains("296") ? info["296"].get<uint32_t>() : 2) << "\n";
        // Only the first entry spells out std::pair: it fixes the list's element type, and the
        // braced entries after it convert to that.
        for (const auto& [key, name] : {std::pair{"269", "document"},
                                        {"270", "description"},
                                        {"271", "make"},
                                        {"272", "model"},
                                        {"285", "page name"},
                                        {"305", "software"},
                                        {"306", "date"},
                                        {"315", "artist"},
                                        {"316", "host computer"}}) {
            if (info.contains(key)) out << "  " << name << ": " << field(info, key) << "\n";
        }
    }
    return out.str();
}
