#include "host/info/info_json.h"

#include <cmath>
#include <new>
#include <stdexcept>

namespace {

enum class KeyKind { Integer, Text, Real, BlockArray, ColorMap };

KeyKind kindOf(uint32_t key)
{
    switch (key) {
    case 259:
    case 269:
    case 270:
    case 271:
    case 272:
    case 285:
    case 305:
    case 306:
    case 315:
    case 316: return KeyKind::Text;
    case 282:
    case 283:
    case 286:
    case 287: return KeyKind::Real;
    case 273:
    case 279:
    case 324:
    case 325: return KeyKind::BlockArray;
    case 320: return KeyKind::ColorMap;
    default: return KeyKind::Integer;
    }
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

}  // namespace

// The sink's callbacks: each runs its part on the builder, and keeps what it throws for finish.
struct InfoJsonEvents {
    template <class Part>
    static void guarded(void* context, Part part)
    {
        InfoJsonBuilder& b = *static_cast<InfoJsonBuilder*>(context);
        if (b.failure_) return;
        try {
            part(b);
        } catch (...) {
            b.failure_ = std::current_exception();
        }
    }

    static void module(void* c, const char* service, const char* kind)
    {
        guarded(c, [&](InfoJsonBuilder& b) {
            b.out_["module"] = {{"service", textValue(service)}, {"kind", textValue(kind)}};
        });
    }
    static void analyzer(void* c, const char* typeName, const char* description,
                         const char* const* list, const char* notice)
    {
        guarded(c, [&](InfoJsonBuilder& b) {
            Json extensions = Json::array();
            if (list != nullptr)
                for (; *list != nullptr; ++list) extensions.push_back(textValue(*list));
            b.out_["analyzer"] = {{"typeName", textValue(typeName)},
                                  {"description", textValue(description)},
                                  {"extensions", extensions},
                                  {"notice", textValue(notice)}};
        });
    }
    static void identified(void* c, int32_t result)
    {
        guarded(c, [&](InfoJsonBuilder& b) {
            b.identified_ = result;
            b.out_["identify"] = result;
        });
    }
    static void opened(void* c, int32_t opened, uint32_t pageCount)
    {
        guarded(c, [&](InfoJsonBuilder& b) {
            b.opened_ = opened != 0;
            b.out_["opened"] = b.opened_;
            if (b.opened_) b.out_["pageCount"] = pageCount;
        });
    }
    static void image(void* c, int32_t page, int32_t reduced, int32_t compressed, uint64_t blocks,
                      uint32_t bitsPerSample)
    {
        guarded(c, [&](InfoJsonBuilder& b) {
            b.image_ = {{"page", page}, {"reduced", reduced != 0}, {"compressed", compressed != 0}};
            b.image_["info"] = Json::object();  // in its place; filled at the image's end
            b.image_["blocks"] = Json::array();
            b.info_ = Json::object();
            b.blocks_ = blocks;
            b.bitsPerSample_ = bitsPerSample;
        });
    }
    static void answer(void* c, uint32_t key, const QvInfoSlot* slot)
    {
        guarded(c, [&](InfoJsonBuilder& b) {
            // The walk asks each key once an image: appended without a search for it (the
            // ordered object is a vector of its pairs, searched one by one).
            Json::object_t& info = b.info_.get_ref<Json::object_t&>();
            info.emplace_back(std::to_string(key), Json());
            Json& value = info.back().second;
            switch (kindOf(key)) {
            case KeyKind::Text: value = textValue(static_cast<const char*>(slot->pointer)); break;
            case KeyKind::Real: value = realValue(slot->real); break;
            case KeyKind::BlockArray: value = arrayValue(slot->pointer, b.blocks_, 4); break;
            case KeyKind::ColorMap:
                value = arrayValue(slot->pointer,
                                   b.bitsPerSample_ < 32 ? 3ull << b.bitsPerSample_ : 0, 2);
                break;
            case KeyKind::Integer: value = slot->integer; break;
            }
        });
    }
    static void block(void* c, uint32_t bytes, int32_t fate, const void* data)
    {
        guarded(c, [&](InfoJsonBuilder& b) {
            Json block = {{"bytes", bytes}};
            if (fate == QV_BLOCK_SKIPPED) block["skipped"] = true;
            else if (fate == QV_BLOCK_READ)
                block["sha256"] = Sha256::of(static_cast<const uint8_t*>(data), bytes);
            else block["error"] = true;
            b.image_["blocks"].push_back(block);
        });
    }
    static void rows(void* c, uint64_t rowBytes, int32_t skipped)
    {
        guarded(c, [&](InfoJsonBuilder& b) {
            b.image_["rows"] = {{"rowBytes", rowBytes}};
            if (skipped) b.image_["rows"]["skipped"] = true;
            else b.rowHash_ = std::make_unique<Sha256>();
        });
    }
    static void row(void* c, const void* data, uint64_t bytes)
    {
        guarded(c, [&](InfoJsonBuilder& b) {
            b.rowHash_->update(static_cast<const uint8_t*>(data), static_cast<size_t>(bytes));
        });
    }
    static void rowsEnd(void* c, uint64_t rowsRead)
    {
        guarded(c, [&](InfoJsonBuilder& b) {
            b.image_["rows"]["read"] = rowsRead;
            b.image_["rows"]["sha256"] = b.rowHash_->hexDigest();
            b.rowHash_.reset();
        });
    }
    static void imageEnd(void* c)
    {
        guarded(c, [&](InfoJsonBuilder& b) {
            b.image_["info"] = std::move(b.info_);
            b.images_.push_back(std::move(b.image_));
        });
    }
    static int32_t buffer(void* c, uint64_t bytes, void** data)
    {
        *data = nullptr;
        bool made = false;
        guarded(c, [&](InfoJsonBuilder& b) {
            b.buffer_.assign(static_cast<size_t>(bytes), 0);
            *data = b.buffer_.data();
            made = true;
        });
        return made;
    }
};

InfoJsonBuilder::InfoJsonBuilder(const std::string& file)
    : sink_{this,
            InfoJsonEvents::module,
            InfoJsonEvents::analyzer,
            InfoJsonEvents::identified,
            InfoJsonEvents::opened,
            InfoJsonEvents::image,
            InfoJsonEvents::answer,
            InfoJsonEvents::block,
            InfoJsonEvents::rows,
            InfoJsonEvents::row,
            InfoJsonEvents::rowsEnd,
            InfoJsonEvents::imageEnd,
            InfoJsonEvents::buffer}
{
    out_["file"] = file;
}

Json InfoJsonBuilder::finish(int32_t status, bool& opened)
{
    if (failure_) std::rethrow_exception(failure_);
    if (status == QV_WALK_NO_ANALYZER)
        throw std::runtime_error("the module could not create an analyzer");
    if (status == QV_WALK_NO_READER)
        throw std::runtime_error("the module could not create a reader");
    if (status != QV_WALK_DONE) throw std::bad_alloc();
    out_["images"] = std::move(images_);
    opened = opened_ && identified_ == 2;
    return std::move(out_);
}

Json describeFile(LoadedModule& module, QvStream& stream, const std::string& file, bool& opened)
{
    InfoJsonBuilder builder(file);
    const QvModuleExports exports{module.moduleIdentify, module.newQvFileAnalyzer};
    return builder.finish(qvWalkInfo(&exports, &stream, builder.sink()), opened);
}
