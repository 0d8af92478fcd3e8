/*
 * Gathers the module's answers about an image's storage into one value, then passes them on in the
 * form the decoders take, which isFax also uses to recognise fax codings.
 */
#include "host/render/image_storage.h"

using namespace qvdecode;

ImageStorage askStorage(QvImageReader& reader)
{
    ImageStorage s;
    s.tiled = askInteger(reader, QV_KEY_STORED_IN_STRIPS, 1) == 0;
    const uint32_t length = askInteger(reader, 257, 0);
    // The length just asked stands in as the default, making the whole image one strip.
    s.rowsPerStrip = askInteger(reader, 278, length);
    s.tileWidth = askInteger(reader, 322, 0);
    s.tileLength = askInteger(reader, 323, 0);
    s.compressed = ask(reader, QV_KEY_IS_COMPRESSED).answered;
    const Answer compression = ask(reader, 259);
    s.named = compression.answered && compression.slot.pointer != nullptr;
    // Copied into a string, so later use does not rest on the module's pointer.
    if (s.named) s.compressionText = static_cast<const char*>(compression.slot.pointer);
    s.fillOrder = askInteger(reader, 266, 1);
    s.predictor = askInteger(reader, 317, 1);
    s.group3Options = askInteger(reader, 292, 0);
    s.group4Options = askInteger(reader, 293, 0);
    return s;
}

BlockFormat codingFormat(const ImageStorage& storage)
{
    BlockFormat f;
    // Null marks a compression that was not named, as distinct from an empty text.
    f.compressionText = storage.named ? storage.compressionText.c_str() : nullptr;
    f.compressed = storage.compressed;
    f.predictor = storage.predictor;
    f.fillOrder = storage.fillOrder;
    f.group3Options = storage.group3Options;
    f.group4Options = storage.group4Options;
    return f;
}

bool isFax(const ImageStorage& storage)
{
    if (!storage.compressed) return false;
    // Fax codings are told by the text and Group3Options alone, never by the data.
    const Coding coding = codingOf(codingFormat(storage), InputBytes{});
    return coding == Coding::modifiedHuffman || coding == Coding::t4 || coding == Coding::t6;
}
