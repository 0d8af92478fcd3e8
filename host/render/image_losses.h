// What an image lost to damaged strips or tiles, and the words its line says of it. Each block
// is decoded on its own: a fault loses the rows of that block from the fault on, and nothing of
// any other block, so an image's losses are row ranges, the first fault, and the blocks whose
// rows came out but may be wrong.
#ifndef HOST_RENDER_IMAGE_LOSSES_H
#define HOST_RENDER_IMAGE_LOSSES_H

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

struct ImageLosses {
    // Rows holding lost pixels, as [first, end) ranges in row order, touching ones merged.
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    // Whether any pixel was kept: an image that keeps none is not rendered.
    bool keptAny = false;
    // The first fault in row, then column, then plane order, as "strip 0: the Deflate data is
    // corrupt at row 0 (invalid block type)"; empty when no block lost rows.
    std::string firstFault;
    // Deflate blocks whose rows all came out but whose checksum does not match, by number.
    std::vector<uint64_t> checksumBlocks;
    bool tiled = false;    // the blocks are tiles
    uint32_t badRows = 0;  // corrupt fax rows the decoder replaced by the row above

    // Rows first to end (exclusive) hold lost pixels; calls come in row order.
    void loseRows(uint32_t first, uint32_t end);
    // A fault at image row `row`, column `column`, plane `plane`: kept when it comes before
    // every fault told so far.
    void fault(uint64_t row, uint64_t column, uint64_t plane, std::string what);
    // Whether the picture lacks pixels (shown white) or may show wrong ones.
    bool any() const { return !rows.empty() || !checksumBlocks.empty() || badRows > 0; }

private:
    std::tuple<uint64_t, uint64_t, uint64_t> firstAt_{UINT64_MAX, UINT64_MAX, UINT64_MAX};
};

// The note on an image's line, as " (rows 0 to 15, 64 to 79 of 103 white: strip 0: ...)";
// empty when nothing was lost. At most 4 ranges of rows, then "and N more".
std::string lossNote(const ImageLosses& losses, uint32_t length);

#endif
