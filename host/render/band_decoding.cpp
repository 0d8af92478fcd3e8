/*
 * Decodes one band of an image and turns it into picture rows. prepare lays out the band's blocks
 * and buffers in a BandWork, decode runs one block's bytes through its decoder and notes how many
 * rows were kept and why it stopped, and finish merges those outcomes into lost areas, converts
 * the rows and whitens what was lost. run does the last two steps as a task. The decoder itself is
 * not changed by its methods; results go into the BandWork or the band's own rows of a shared
 * picture, so bands decoded at once need a BandWork each.
 */
#include "host/render/band_decoding.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "host/render/block_coding.h"

using namespace qvdecode;

// Capacity rather than size, because buffers reused for a shorter band keep their memory.
uint64_t BandWork::heldBytes() const
{
    uint64_t held = raw.capacity() + tile.capacity() + pictureRows.capacity();
    for (const auto& plane : planes) held += plane.capacity();
    for (const auto& values : scratch.values) held += values.capacity() * sizeof(uint32_t);
    return held;
}

// A null picture_ is the sign, here and in the methods below, that a band converts into its own
// pictureRows. plan and converter are kept by reference and must outlive the decoder.
BandDecoder::BandDecoder(const ImagePlan& plan, const PixelConverter& converter,
                         const PictureFormat& format, uint8_t* picture)
    : plan_(plan), converter_(converter), format_(format),
      pictureRowBytes_(static_cast<size_t>(pictureRowBytes(plan.g.width, format))),
      picture_(plan.whole ? picture : nullptr), coding_(codingFormat(plan.storage))
{
    const RenderGeometry& g = plan.g;
    // Tiles are decoded at full width even where they reach past the image's right edge; placeTile
    // cuts them.
    coding_.width = plan.storage.tiled ? plan.storage.tileWidth : g.width;
    coding_.samplesPerPixel = planeSamples(g);
    coding_.bitsPerSample = g.bitsPerSample;
    coding_.bigEndian = g.bigEndian;
}

void BandDecoder::prepare(BandWork& w, uint32_t index) const
{
    const RenderGeometry& g = plan_.g;
    const ImageStorage& storage = plan_.storage;
    const BandLayout& b = plan_.bands;
    w.index = index;
    w.firstRow = index * b.rows;
    // The last band may be shorter: with 100 rows in bands of 32, band 3 starts at row 96 and has
    // 4. An index past the last band would make this subtraction wrap.
    w.rows = std::min(b.rows, g.length - w.firstRow);
    w.blocks.clear();
    w.blockRows.clear();
    w.decodingSeconds = 0;
    w.failure = nullptr;
    // Lost rows are converted too and made white after, so what the buffers held before never
    // shows.
    w.planes.resize(planeCount(g));
    // Rebuilt for every band, as resizing a plane can move its bytes.
    w.pointers.clear();
    for (auto& plane : w.planes) {
        plane.resize(static_cast<size_t>(b.planeRowBytes * w.rows));
        w.pointers.push_back(plane.data());
    }
    if (storage.tiled) w.tile.resize(static_cast<size_t>(b.tileRowBytes * storage.tileLength));
    if (!picture_) w.pictureRows.resize(pictureRowBytes_ * w.rows);
    const uint64_t planes = planeCount(g);
    const uint64_t down = b.blockRowsDown;
    for (uint32_t first = w.firstRow; first < w.firstRow + w.rows; first += b.blockRows) {
        BlockRow row;
        row.firstRow = first;
        row.rows = std::min(b.blockRows, g.length - first);
        row.firstBlock = w.blocks.size();
        const uint64_t y = first / b.blockRows;  // the strip, or the row of tiles
        for (uint64_t p = 0; p < planes; ++p) {
            if (!storage.tiled) {
                // Blocks are numbered plane after plane. With 10 strips to a plane, strip 4 of
                // plane 2 is 2 x 10 + 4 = 24. For tiles 4 across and 5 down, column 3 of tile row
                // 2 in plane 1 is (5 + 2) x 4 + 3 = 31.
                w.blocks.push_back({{p * down + y, first, 0, p}, row.rows});
                continue;
            }
            for (uint64_t tx = 0; tx < b.tilesAcross; ++tx)
                w.blocks.push_back(
                    {{(p * down + y) * b.tilesAcross + tx, first, tx * storage.tileWidth, p},
                     row.rows});
        }
        row.endBlock = w.blocks.size();
        w.blockRows.push_back(std::move(row));
    }
    // Assigned afresh so that nothing is left from the band before; a block without a result
    // counts as having kept no rows.
    w.outcomes.assign(w.blocks.size(), BlockOutcome());
}

OutputRows BandDecoder::output(BandWork& w, size_t k) const
{
    const BandWork::Block& block = w.blocks[k];
    const BandLayout& b = plan_.bands;
    // The tiles of a band share this one buffer, so a tile must be copied out before the next is
    // decoded. It has room for the full tile length, even below the image's last row.
    if (plan_.storage.tiled)
        return {w.tile.data(), static_cast<size_t>(b.tileRowBytes), plan_.storage.tileLength};
    uint8_t* at = w.planes[block.place.plane].data() +
                  static_cast<size_t>(b.planeRowBytes * (block.place.firstRow - w.firstRow));
    return {at, static_cast<size_t>(b.planeRowBytes), block.rows};
}

std::string BandDecoder::dataWords(InputBytes in) const
{
    return std::string("the ") + codingWords(blockCoding(coding_, in)) + " data";
}

void BandDecoder::lostFrom(BlockOutcome& o, uint64_t row, std::string why) const
{
    o.faultRow = row;
    o.fault = std::move(why);
}

void BandDecoder::decode(BandWork& w, size_t k, InputBytes in) const
{
    const BandWork::Block& block = w.blocks[k];
    BlockOutcome& o = w.outcomes[k];
    const OutputRows out = output(w, k);
    const auto started = std::chrono::steady_clock::now();
    const DecodeResult result = decodeBlock(coding_, in, out);
    w.decodingSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // False just when the coding was unsupported from the first row; data that is cut short or
    // corrupt there still shows that a decoder exists.
    o.decodedAny = result.status != DecodeStatus::unsupported || result.rowsComplete > 0;
    o.badRows = result.badRows;
    o.checksumMismatch = result.checksumMismatch;
    const uint32_t needed = block.rows;
    const uint64_t first = block.place.firstRow;
    // What counts is the rows inside the image. If 40 rows of a 256-row tile lie in it and the
    // data breaks off after 50, the tile is whole and has no fault.
    if (result.status == DecodeStatus::complete || result.rowsComplete >= needed) {
        o.kept = needed;
    } else {
        // The texts of a block that stops early, made only for such a block.
        const uint32_t complete = result.rowsComplete;
        const uint64_t at = first + complete;
        const std::string reason = result.reason ? result.reason : "";
        o.kept = complete;
        switch (result.status) {
        case DecodeStatus::complete: break;
        case DecodeStatus::truncated:
            if (!plan_.storage.compressed)
                lostFrom(o, at,
                         "it holds " + std::to_string(in.size) + " bytes, " +
                             std::to_string(uint64_t{out.rows} * out.rowBytes) + " needed");
            else lostFrom(o, at, dataWords(in) + " ends before row " + std::to_string(at));
            break;
        case DecodeStatus::corrupt:
            lostFrom(o, at,
                     dataWords(in) + " is corrupt at row " + std::to_string(at) +
                         (result.reason ? " (" + reason + ")" : ""));
            break;
        case DecodeStatus::unsupported:
            // A variant met inside the block keeps the rows decoded before it; at its first
            // row, it is the image's worker that tells what it means.
            o.notDecoded = dataWords(in) + " is not decoded from row " + std::to_string(at) + ": " +
                           (result.reason ? reason : "no decoder");
            // Rows came out before the unsupported part, so this is an ordinary loss from row at
            // on, and the block is not marked undecoded.
            if (o.decodedAny) {
                lostFrom(o, at, o.notDecoded);
                break;
            }
            o.undecoded = true;
            if (plan_.storage.named || blockCoding(coding_, in) != Coding::unknown) {
                o.notRendered = undecodedCoding(coding_, in, result.reason);
                break;
            }
            // The module names no coding and this block is no zlib stream: the image is
            // Deflate, and this block damaged, if any other block is one.
            o.undecided = undecodedCoding(coding_, in, result.reason);
            // Nothing was decoded on this path, so the loss starts at the block's own first row.
            lostFrom(o, first,
                     "the Deflate data is corrupt at row " + std::to_string(first) +
                         " (not a zlib stream)");
            break;
        }
    }
    if (plan_.storage.tiled) placeTile(w, k);
}

// The rows kept of a decoded tile into its plane's rows: its columns inside the image; the rest
// lies beyond its right edge.
void BandDecoder::placeTile(BandWork& w, size_t k) const
{
    const BandWork::Block& block = w.blocks[k];
    const BandLayout& b = plan_.bands;
    const uint64_t tx = block.place.firstColumn / plan_.storage.tileWidth;
    const uint64_t start = tx * b.tileRowBytes;
    // With 1000 bytes in a plane row and 256 in a tile row, tile 3 starts at byte 768 and gives
    // its first 232 bytes.
    const size_t used = static_cast<size_t>(std::min(b.tileRowBytes, b.planeRowBytes - start));
    uint8_t* to =
        w.planes[block.place.plane].data() +
        static_cast<size_t>(b.planeRowBytes * (block.place.firstRow - w.firstRow) + start);
    // kept is at most block.rows, so the tile's rows below the image are not copied past the end
    // of the plane buffer.
    for (uint32_t r = 0; r < w.outcomes[k].kept; ++r)
        std::memcpy(to + r * b.planeRowBytes, w.tile.data() + r * b.tileRowBytes, used);
}

void BandDecoder::run(BandWork& w) const
{
    try {
        for (size_t k = 0; k < w.blocks.size(); ++k) {
            const BandWork::Block& block = w.blocks[k];
            // A block still marked toRead must have been decoded before this call; otherwise its
            // outcome keeps zero rows and finish makes it white.
            if (block.bytes == BandWork::Bytes::inRaw)
                decode(w, k, {w.raw.data() + block.offset, block.size});
        }
        finish(w);
    } catch (...) {
        // Kept for another thread to look at. The band's rows may then be only partly converted,
        // so failure has to be checked before they are used.
        w.failure = std::current_exception();
    }
}

void BandDecoder::finish(BandWork& w) const
{
    const RenderGeometry& g = plan_.g;
    const uint64_t partWidth = plan_.storage.tiled ? plan_.storage.tileWidth : g.width;
    const size_t parts = plan_.storage.tiled ? static_cast<size_t>(plan_.bands.tilesAcross) : 1;
    std::vector<uint32_t> kept;
    for (BlockRow& row : w.blockRows) {
        // A part is one column of tiles, or the full width for strips. A pixel needs its samples
        // from every plane, so the plane with the fewest rows decides: strips that kept 8, 5 and 8
        // rows leave 5.
        kept.assign(parts, row.rows);
        for (size_t k = row.firstBlock; k < row.endBlock; ++k) {
            const size_t part = static_cast<size_t>(w.blocks[k].place.firstColumn / partWidth);
            kept[part] = std::min(kept[part], w.outcomes[k].kept);
        }
        row.lost.clear();
        row.wholeLost = true;
        row.fewest = row.rows;
        for (size_t part = 0; part < parts; ++part) {
            if (kept[part] > 0) row.wholeLost = false;
            row.fewest = std::min(row.fewest, kept[part]);
            if (kept[part] >= row.rows) continue;
            const uint64_t left = part * partWidth;
            // The right edge is cut to the image: in a width of 400, the second 256-wide tile
            // loses columns 256 to 399.
            row.lost.push_back(
                {row.firstRow + kept[part], row.firstRow + row.rows, static_cast<uint32_t>(left),
                 static_cast<uint32_t>(std::min<uint64_t>(g.width, left + partWidth))});
        }
    }
    uint8_t* const out = picture_ ? picture_ + pictureRowBytes_ * w.firstRow : w.pictureRows.data();
    converter_.convert(w.pointers, w.rows, out, w.scratch);
    // Done after the conversion, which would overwrite the white, and before the mirroring, since
    // the lost columns are counted as stored.
    for (const BlockRow& row : w.blockRows)
        for (const LostArea& area : row.lost)
            for (uint32_t r = area.firstRow; r < area.endRow; ++r)
                whitenPixels(out + pictureRowBytes_ * (r - w.firstRow), g.width, area.firstColumn,
                             area.endColumn - area.firstColumn, format_);
    // The left-right mirror, row by row; every other orientation turns the whole picture.
    if (!picture_ && (g.orientation & 1))
        for (uint32_t r = 0; r < w.rows; ++r)
            mirrorRow(out + pictureRowBytes_ * r, g.width, format_);
}

// firstRow must lie in the band: for one starting at row 64, row 70 is 6 picture rows into the
// buffer.
const uint8_t* BandDecoder::pictureRows(const BandWork& w, uint32_t firstRow) const
{
    return picture_ ? nullptr : w.pictureRows.data() + pictureRowBytes_ * (firstRow - w.firstRow);
}
