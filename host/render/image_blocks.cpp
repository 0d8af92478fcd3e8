#include "host/render/image_blocks.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "host/render/block_coding.h"
#include "host/support/saturating.h"

using namespace qvdecode;

namespace {

uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// What a block's coding depends on, as the module answers it: the text and the option tags.
// storage.compressionText must outlive the format.
BlockFormat codingFormat(const ImageStorage& storage)
{
    BlockFormat f;
    f.compressionText = storage.named ? storage.compressionText.c_str() : nullptr;
    f.compressed = storage.compressed;
    f.predictor = storage.predictor;
    f.fillOrder = storage.fillOrder;
    f.group3Options = storage.group3Options;
    f.group4Options = storage.group4Options;
    return f;
}

uint64_t tileRowBytes(const RenderGeometry& g, const ImageStorage& storage)
{
    return (uint64_t{storage.tileWidth} * planeSamples(g) * g.bitsPerSample + 7) / 8;
}

// One image's blocks, read and decoded in file order, a band at a time, each on its own.
class ImageBlocks {
public:
    ImageBlocks(QvImageReader& reader, const RenderGeometry& g, const ImageStorage& storage,
                bool bigEndian, uint64_t fileSize, ImageLosses& losses, const BandSink& band,
                double* decodingSeconds, BandBuffers& buffers)
        : reader_(reader), g_(g), storage_(storage), fileSize_(fileSize), losses_(losses),
          sink_(band), decodingSeconds_(decodingSeconds), rowBytes_(planeRowBytes(g)),
          bandRows_(bandRows(g, storage)), buffers_(buffers), planes_(buffers.planes),
          raw_(buffers.raw)
    {
        format_ = codingFormat(storage);
        format_.width = storage.tiled ? storage.tileWidth : g.width;
        format_.samplesPerPixel = planeSamples(g);
        format_.bitsPerSample = g.bitsPerSample;
        format_.bigEndian = bigEndian;
        losses_.tiled = storage.tiled;
    }

    std::string read()
    {
        // Lost rows are handed on too, to be made white after conversion, so what the buffers
        // held before never shows.
        planes_.resize(planeCount(g_));
        for (auto& plane : planes_) {
            plane.resize(static_cast<size_t>(rowBytes_ * bandRows_));
            pointers_.push_back(plane.data());
        }
        const Answer counts = ask(reader_, 279);
        if (counts.answered) byteCounts_ = static_cast<const uint32_t*>(counts.slot.pointer);
        blocks_ = blockCount(reader_);
        if (reader_.hold() == 0) return "the stream could not be held";
        std::string problem = storage_.tiled ? readTiles() : readStrips();
        reader_.release();
        if (problem.empty() && !decodedAny_ && !undecided_.empty()) problem = undecided_;
        std::sort(losses_.checksumBlocks.begin(), losses_.checksumBlocks.end());
        return problem;
    }

private:
    // Where a block lies: its number, its first image row and column, its plane.
    struct BlockPlace {
        uint64_t number;
        uint64_t firstRow;
        uint64_t firstColumn;
        uint64_t plane;
    };

    std::string blockName(uint64_t number) const
    {
        return (storage_.tiled ? "tile " : "strip ") + std::to_string(number);
    }

    // The block at place lost its rows from image row `row` on, for `why`.
    void lostFrom(const BlockPlace& place, uint64_t row, const std::string& why)
    {
        losses_.fault(row, place.firstColumn, place.plane, blockName(place.number) + ": " + why);
    }

    // Decodes the block at place into out, of which the image needs the first `needed` rows (a
    // tile is decoded whole, also where it reaches below the image). Gives the rows complete of
    // those; sets notRendered when the image's first block has no decoder.
    uint32_t decodeBlock(const BlockPlace& place, OutputRows out, uint32_t needed,
                         std::string& notRendered)
    {
        const uint64_t number = place.number;
        if (number >= blocks_ || byteCounts_ == nullptr) {
            lostFrom(place, place.firstRow, "the file does not list it");
            return 0;
        }
        const uint32_t bytes = byteCounts_[number];
        if (bytes > fileSize_) {
            lostFrom(place, place.firstRow, "it claims more bytes than the file holds");
            return 0;
        }
        // The buffer only grows: a smaller block after a larger one is not a resize that
        // zero-fills what the next larger one then overwrites.
        if (raw_.size() < bytes) raw_.resize(bytes);
        if (reader_.readRawBlock(static_cast<uint32_t>(number), raw_.data()) != 1) {
            lostFrom(place, place.firstRow, "it could not be read");
            return 0;
        }
        if (bytes == 0 && storage_.compressed) {
            lostFrom(place, place.firstRow, "no bytes are stored for it");
            return 0;
        }
        const InputBytes in{raw_.data(), bytes};
        const auto started = std::chrono::steady_clock::now();
        const DecodeResult result = qvdecode::decodeBlock(format_, in, out);
        if (decodingSeconds_ != nullptr)
            *decodingSeconds_ +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (result.status != DecodeStatus::unsupported || result.rowsComplete > 0)
            decodedAny_ = true;
        losses_.badRows += result.badRows;
        if (result.checksumMismatch) losses_.checksumBlocks.push_back(number);
        if (result.status == DecodeStatus::complete || result.rowsComplete >= needed) return needed;
        // The texts of a block that stops early, made only for such a block.
        const uint32_t complete = result.rowsComplete;
        const uint64_t at = place.firstRow + complete;
        const std::string data =
            std::string("the ") + codingWords(blockCoding(format_, in)) + " data";
        switch (result.status) {
        case DecodeStatus::complete: break;
        case DecodeStatus::truncated:
            if (!storage_.compressed)
                lostFrom(place, at,
                         "it holds " + std::to_string(bytes) + " bytes, " +
                             std::to_string(uint64_t{out.rows} * out.rowBytes) + " needed");
            else lostFrom(place, at, data + " ends before row " + std::to_string(at));
            return complete;
        case DecodeStatus::corrupt:
            lostFrom(place, at,
                     data + " is corrupt at row " + std::to_string(at) +
                         (result.reason ? " (" + std::string(result.reason) + ")" : ""));
            return complete;
        case DecodeStatus::unsupported:
            if (decodedAny_) {
                // A variant met inside the block keeps the rows decoded before it.
                lostFrom(place, at,
                         data + " is not decoded from row " + std::to_string(at) + ": " +
                             (result.reason ? result.reason : "no decoder"));
                return std::min(complete, needed);
            }
            if (storage_.named || blockCoding(format_, in) != Coding::unknown) {
                notRendered = undecodedCoding(format_, in, result.reason);
                return 0;
            }
            // The module names no coding and this block is no zlib stream: the image is
            // Deflate, and this block damaged, if any other block is one.
            if (undecided_.empty()) undecided_ = undecodedCoding(format_, in, result.reason);
            lostFrom(place, place.firstRow,
                     "the Deflate data is corrupt at row " + std::to_string(place.firstRow) +
                         " (not a zlib stream)");
            return 0;
        }
        return 0;
    }

    // Hands on the band of rows rows from first, of which kept[k] rows are kept in each part
    // (the tiles across, or the one strip), the k-th of width partWidth; whether reading goes on.
    bool handOn(uint64_t first, uint32_t rows, const std::vector<uint32_t>& kept,
                uint64_t partWidth)
    {
        band_.firstRow = static_cast<uint32_t>(first);
        band_.rows = rows;
        band_.planes = &pointers_;
        band_.lost.clear();
        band_.wholeLost = true;
        uint32_t fewest = rows;
        for (size_t k = 0; k < kept.size(); ++k) {
            if (kept[k] > 0) band_.wholeLost = false;
            fewest = std::min(fewest, kept[k]);
            if (kept[k] >= rows) continue;
            const uint64_t left = k * partWidth;
            band_.lost.push_back(
                {static_cast<uint32_t>(first + kept[k]), static_cast<uint32_t>(first + rows),
                 static_cast<uint32_t>(left),
                 static_cast<uint32_t>(std::min<uint64_t>(g_.width, left + partWidth))});
        }
        if (!band_.wholeLost) losses_.keptAny = true;
        losses_.loseRows(static_cast<uint32_t>(first + fewest),
                         static_cast<uint32_t>(first + rows));
        return sink_(band_);
    }

    std::string readStrips()
    {
        const uint64_t rowsPerStrip =
            storage_.rowsPerStrip == 0 ? g_.length : storage_.rowsPerStrip;
        const uint64_t stripsPerPlane = ceilDiv(g_.length, rowsPerStrip);
        std::vector<uint32_t> kept(1);
        for (uint64_t s = 0; s < stripsPerPlane; ++s) {
            const uint64_t first = s * rowsPerStrip;
            const uint32_t rows = static_cast<uint32_t>(std::min(rowsPerStrip, g_.length - first));
            kept[0] = rows;
            for (uint64_t p = 0; p < planes_.size(); ++p) {
                uint8_t* at = planes_[p].data();
                const BlockPlace place{p * stripsPerPlane + s, first, 0, p};
                std::string notRendered;
                const uint32_t complete =
                    p == 0 && !storage_.compressed
                        ? readRows(place, rows, at)
                        : decodeBlock(place, {at, static_cast<size_t>(rowBytes_), rows}, rows,
                                      notRendered);
                if (!notRendered.empty()) return notRendered;
                kept[0] = std::min(kept[0], complete);
            }
            if (!handOn(first, rows, kept, g_.width)) break;
        }
        return {};
    }

    // Rows of plane 0 of an uncompressed image through readRow, as the module hands them out;
    // gives the rows read before the first that could not be.
    uint32_t readRows(const BlockPlace& place, uint32_t rows, uint8_t* at)
    {
        decodedAny_ = true;
        for (uint32_t r = 0; r < rows; ++r, at += rowBytes_) {
            const uint64_t row = place.firstRow + r;
            if (reader_.readRow(static_cast<uint32_t>(row), at) != 1) {
                lostFrom(place, row, "row " + std::to_string(row) + " could not be read");
                return r;
            }
        }
        return rows;
    }

    std::string readTiles()
    {
        if (storage_.tileWidth == 0 || storage_.tileLength == 0) return "its tiles have no size";
        const uint64_t tileBits =
            uint64_t{storage_.tileWidth} * planeSamples(g_) * g_.bitsPerSample;
        if (tileBits % 8 != 0) return "its tile rows do not end on a byte";
        const uint64_t tileRow = tileBits / 8;
        const uint64_t across = ceilDiv(g_.width, storage_.tileWidth);
        const uint64_t down = ceilDiv(g_.length, storage_.tileLength);
        std::vector<uint8_t>& tile = buffers_.tile;
        // A tile's whole rows, as it is stored: Deflate decodes the block at once only into an
        // output that holds all of it.
        tile.resize(static_cast<size_t>(tileRow * storage_.tileLength));
        std::vector<uint32_t> kept(static_cast<size_t>(across));
        for (uint64_t ty = 0; ty < down; ++ty) {
            const uint64_t firstRow = ty * storage_.tileLength;
            const uint32_t rows = static_cast<uint32_t>(
                std::min<uint64_t>(storage_.tileLength, g_.length - firstRow));
            std::fill(kept.begin(), kept.end(), rows);
            for (uint64_t p = 0; p < planes_.size(); ++p) {
                for (uint64_t tx = 0; tx < across; ++tx) {
                    // The tile's columns inside the image: the rest lies beyond its right edge.
                    const uint64_t start = tx * tileRow;
                    const uint64_t used = std::min(tileRow, rowBytes_ - start);
                    const BlockPlace place{(p * down + ty) * across + tx, firstRow,
                                           tx * storage_.tileWidth, p};
                    std::string notRendered;
                    const uint32_t complete = decodeBlock(
                        place, {tile.data(), static_cast<size_t>(tileRow), storage_.tileLength},
                        rows, notRendered);
                    if (!notRendered.empty()) return notRendered;
                    uint8_t* to = planes_[p].data() + start;
                    for (uint32_t r = 0; r < complete; ++r)
                        std::memcpy(to + r * rowBytes_, tile.data() + r * tileRow, used);
                    kept[tx] = std::min(kept[tx], complete);
                }
            }
            if (!handOn(firstRow, rows, kept, storage_.tileWidth)) break;
        }
        return {};
    }

    QvImageReader& reader_;
    const RenderGeometry& g_;
    const ImageStorage& storage_;
    uint64_t fileSize_;
    ImageLosses& losses_;
    const BandSink& sink_;
    double* decodingSeconds_;
    uint64_t rowBytes_;
    uint32_t bandRows_;
    BandBuffers& buffers_;
    std::vector<std::vector<uint8_t>>& planes_;  // one band of each plane
    std::vector<const uint8_t*> pointers_;
    Band band_;  // the band handed on, kept so that its list of lost areas is not made anew
    BlockFormat format_;
    bool decodedAny_ = false;
    // Why the image is not rendered when no block of an unnamed coding turns out to be Deflate.
    std::string undecided_;
    const uint32_t* byteCounts_ = nullptr;
    uint64_t blocks_ = 0;
    std::vector<uint8_t>& raw_;
};

}  // namespace

ImageStorage askStorage(QvImageReader& reader)
{
    ImageStorage s;
    s.tiled = askInteger(reader, QV_KEY_STORED_IN_STRIPS, 1) == 0;
    const uint32_t length = askInteger(reader, 257, 0);
    s.rowsPerStrip = askInteger(reader, 278, length);
    s.tileWidth = askInteger(reader, 322, 0);
    s.tileLength = askInteger(reader, 323, 0);
    s.compressed = ask(reader, QV_KEY_IS_COMPRESSED).answered;
    const Answer compression = ask(reader, 259);
    s.named = compression.answered && compression.slot.pointer != nullptr;
    if (s.named) s.compressionText = static_cast<const char*>(compression.slot.pointer);
    s.fillOrder = askInteger(reader, 266, 1);
    s.predictor = askInteger(reader, 317, 1);
    s.group3Options = askInteger(reader, 292, 0);
    s.group4Options = askInteger(reader, 293, 0);
    return s;
}

bool isFax(const ImageStorage& storage)
{
    if (!storage.compressed) return false;
    // Fax codings are told by the text and Group3Options alone, never by the data.
    const Coding coding = codingOf(codingFormat(storage), InputBytes{});
    return coding == Coding::modifiedHuffman || coding == Coding::t4 || coding == Coding::t6;
}

uint32_t bandRows(const RenderGeometry& g, const ImageStorage& storage)
{
    const uint32_t rows = storage.tiled               ? storage.tileLength
                          : storage.rowsPerStrip == 0 ? g.length
                                                      : storage.rowsPerStrip;
    return std::max<uint32_t>(1, std::min(rows, g.length));
}

uint64_t bandBytes(const RenderGeometry& g, const ImageStorage& storage)
{
    const uint32_t rows = bandRows(g, storage);
    const uint64_t band = timesOrMax(timesOrMax(planeRowBytes(g), rows), planeCount(g));
    return storage.tiled ? plusOrMax(band, timesOrMax(tileRowBytes(g, storage), storage.tileLength))
                         : band;
}

std::string readImageBands(QvImageReader& reader, const RenderGeometry& g,
                           const ImageStorage& storage, bool bigEndian, uint64_t fileSize,
                           ImageLosses& losses, const BandSink& band, double* decodingSeconds,
                           BandBuffers* buffers)
{
    BandBuffers own;
    return ImageBlocks(reader, g, storage, bigEndian, fileSize, losses, band, decodingSeconds,
                       buffers ? *buffers : own)
        .read();
}
