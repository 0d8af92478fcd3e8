// The JSON of `qvhost info --json` is written an image at a time: what comes out must be what the
// JSON library itself writes for the same document, for any number of images.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "host/info/info_json.h"

namespace {

// Builds one image whose answers cover an integer, a real, text with and without a value, and an
// array, and whose blocks cover a read, a skipped and a failed one.
ImageRecord imageWithEveryKind(int32_t page)
{
    ImageRecord image;
    image.page = page;
    image.compressed = true;
    TagAnswer width{256, AnswerKind::Integer, 640, 0, {}, {}};
    // JSON has no number for NaN, so this answer must come out as the string "nan".
    TagAnswer resolution{282, AnswerKind::Real, 0, NAN, {}, {}};
    // The lone byte E9 is Latin-1, not valid UTF-8, and must be written as C3 A9; the quotes and
    // the newline need escaping.
    TagAnswer name{269, AnswerKind::Text, 0, 0, std::string("caf\xe9 \"q\"\n"), {}};
    TagAnswer none{270, AnswerKind::Text, 0, 0, std::nullopt, {}};
    TagAnswer counts{279, AnswerKind::BlockArray, 0, 0, {}, std::vector<uint32_t>{3, 4}};
    image.answers = {width, resolution, name, none, counts};
    image.blocks = {{3, BlockRecord::Fate::Read, "ab"},
                    {4, BlockRecord::Fate::Skipped, ""},
                    {0, BlockRecord::Fate::Failed, ""}};
    image.rows = RowsRecord{8, false, 2, "cd"};
    return image;
}

TEST(InfoJson, WrittenAsTheLibraryWritesTheWholeDocument)
{
    // No image gives an empty array, one needs no separator, three need commas between them.
    for (int images : {0, 1, 3}) {
        FileRecord record;
        record.file = "a.tif";
        record.service = std::string("service");
        record.extensions = {std::string("tif"), std::nullopt};
        record.identify = 2;
        record.readerOpened = true;
        record.pageCount = static_cast<uint32_t>(images);
        for (int i = 0; i < images; ++i) record.images.push_back(imageWithEveryKind(i + 1));
        std::ostringstream out;
        writeInfoJson(out, record);
        const Json parsed = Json::parse(out.str());
        // The expected text is made from the output itself, so this proves layout and escaping but
        // not values; those are checked below.
        EXPECT_EQ(out.str(), parsed.dump(2)) << images << " image(s)";
        ASSERT_EQ(parsed["images"].size(), static_cast<size_t>(images));
        if (images > 0) {
            EXPECT_EQ(parsed["images"][0]["info"]["269"], "caf\xc3\xa9 \"q\"\n");
            EXPECT_EQ(parsed["images"][0]["info"]["282"], "nan");
            EXPECT_TRUE(parsed["images"][0]["info"]["270"].is_null());
        }
    }
}

}  // namespace
