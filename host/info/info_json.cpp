/*
 * Writes the record of one file as indented JSON, with null where the module gave no text or
 * values. writeInfoJson builds everything but the images as one head object, then writes the
 * images into its text one by one. imageJson makes each image's object when its turn comes, so the
 * JSON of only one image is held at a time.
 */
#include "host/info/info_json.h"

#include <string>

namespace {

Json textJson(const ModuleText& text) { return text ? textValue(text->c_str()) : Json(nullptr); }

Json answerJson(const TagAnswer& answer)
{
    switch (answer.kind) {
    case AnswerKind::Integer: return answer.integer;
    case AnswerKind::Real: return realValue(answer.real);
    case AnswerKind::Text: return textJson(answer.text);
    case AnswerKind::BlockArray:
    case AnswerKind::ColorMap: return answer.values ? Json(*answer.values) : Json(nullptr);
    }
    // Reached only by a kind outside the cases above, which also becomes null.
    return nullptr;
}

Json imageJson(const ImageRecord& image)
{
    Json out = {{"page", image.page}, {"reduced", image.reduced}, {"compressed", image.compressed}};
    // The ordered object is a vector of its pairs: appended in walk order, searched by no one.
    Json info = Json::object();
    // Appending to the pairs directly skips the search for an equal key, so a key answered twice
    // would appear twice. The reference must not be used after info is moved into out.
    Json::object_t& pairs = info.get_ref<Json::object_t&>();
    pairs.reserve(image.answers.size());
    for (const TagAnswer& answer : image.answers)
        pairs.emplace_back(std::to_string(answer.key), answerJson(answer));
    out["info"] = std::move(info);
    Json blocks = Json::array();
    for (const BlockRecord& block : image.blocks) {
        Json b = {{"bytes", block.bytes}};
        switch (block.fate) {
        case BlockRecord::Fate::Skipped: b["skipped"] = true; break;
        case BlockRecord::Fate::Read: b["sha256"] = block.sha256; break;
        case BlockRecord::Fate::Failed: b["error"] = true; break;
        }
        blocks.push_back(std::move(b));
    }
    out["blocks"] = std::move(blocks);
    // An image without a rows record gets no rows key at all; skipped rows keep their rowBytes but
    // have no hash.
    if (image.rows) {
        Json rows = {{"rowBytes", image.rows->rowBytes}};
        if (image.rows->skipped) {
            rows["skipped"] = true;
        } else {
            rows["read"] = image.rows->read;
            rows["sha256"] = image.rows->sha256;
        }
        out["rows"] = std::move(rows);
    }
    return out;
}

}  // namespace

void writeInfoJson(std::ostream& out, const FileRecord& record, Json::error_handler_t invalidUtf8)
{
    Json head;
    head["file"] = record.file;
    head["module"] = {{"service", textJson(record.service)}, {"kind", textJson(record.kind)}};
    Json extensions = Json::array();
    for (const ModuleText& extension : record.extensions) extensions.push_back(textJson(extension));
    head["analyzer"] = {{"typeName", textJson(record.typeName)},
                        {"description", textJson(record.description)},
                        {"extensions", std::move(extensions)},
                        {"notice", textJson(record.notice)}};
    head["identify"] = record.identify;
    head["opened"] = record.readerOpened;
    if (record.pageCount) head["pageCount"] = *record.pageCount;
    if (record.whyNotOpened) head["whyNotOpened"] = *record.whyNotOpened;
    // Must stay the last key added and stay empty, because the splice below cuts a fixed ending
    // off the text.
    head["images"] = Json::array();
    // With the strict handler, invalid UTF-8 in the head throws before anything is written; in the
    // third image, it throws with the head and two images already in out.
    const std::string text = head.dump(2, ' ', false, invalidUtf8);
    if (record.images.empty()) {
        out << text;
        return;
    }
    // The head ends in `"images": []` and the object's closing brace: the images go between the
    // brackets, each written as the library writes an element at that depth.
    const char* const EMPTY_END = "[]\n}";
    // Cuts the last 4 characters, so the text stops right after the images key, and opens the
    // bracket again.
    out << text.substr(0, text.size() - std::char_traits<char>::length(EMPTY_END)) << "[\n";
    std::string indented;
    for (size_t i = 0; i < record.images.size(); ++i) {
        const std::string element = imageJson(record.images[i]).dump(2, ' ', false, invalidUtf8);
        // Elements sit two levels deep at 2 spaces each, hence 4 spaces; the comma goes before
        // each element but the first, so none trails.
        indented.assign(i == 0 ? "    " : ",\n    ");
        for (char c : element) {
            indented += c;
            if (c == '\n') indented += "    ";  // a newline is never inside a JSON string
        }
        out << indented;
    }
    out << "\n  ]\n}";
}
