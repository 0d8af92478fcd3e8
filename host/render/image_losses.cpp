/*
 * Gathers what damaged blocks cost an image and words it as one note. As blocks are handed on,
 * loseRows builds a list of row ranges and fault keeps the foremost fault; lossNote then joins
 * these with the checksum blocks and bad fax rows, which callers fill in directly.
 */
#include "host/render/image_losses.h"

namespace {

// Lists told on a line: at most this many items, then "and N more".
constexpr size_t LISTED = 4;

// items joined by ", ", the first LISTED of them, then " and N more".
std::string listed(const std::vector<std::string>& items)
{
    std::string text;
    for (size_t i = 0; i < items.size() && i < LISTED; ++i) text += (i ? ", " : "") + items[i];
    if (items.size() > LISTED) text += " and " + std::to_string(items.size() - LISTED) + " more";
    return text;
}

std::string rowsText(const std::vector<std::pair<uint32_t, uint32_t>>& rows)
{
    std::vector<std::string> ranges;
    // Ends are exclusive: [0, 16) reads "0 to 15" and [5, 6) reads "5".
    for (const auto& [first, end] : rows)
        ranges.push_back(end - first == 1
                             ? std::to_string(first)
                             : std::to_string(first) + " to " + std::to_string(end - 1));
    const bool oneRow = rows.size() == 1 && rows[0].second - rows[0].first == 1;
    return (oneRow ? "row " : "rows ") + listed(ranges);
}

std::string checksumText(const ImageLosses& losses)
{
    std::vector<std::string> numbers;
    for (const uint64_t block : losses.checksumBlocks) numbers.push_back(std::to_string(block));
    const bool one = numbers.size() == 1;
    const std::string blocks =
        losses.tiled ? (one ? "tile " : "tiles ") : (one ? "strip " : "strips ");
    return (one ? "the Deflate checksum of " : "the Deflate checksums of ") + blocks +
           listed(numbers) +
           (one ? " does not match; its rows may be wrong"
                : " do not match; their rows may be wrong");
}

}  // namespace

void ImageLosses::loseRows(uint32_t first, uint32_t end)
{
    // A block row that lost nothing arrives as an empty range; storing it would make any() report
    // a loss.
    if (first >= end) return;
    // Only the last range is compared, which is why calls must come in row order. Touching ranges
    // join: [0, 16) then [16, 32) becomes [0, 32).
    if (!rows.empty() && rows.back().second >= first) {
        if (end > rows.back().second) rows.back().second = end;
        return;
    }
    rows.emplace_back(first, end);
}

void ImageLosses::fault(uint64_t row, uint64_t column, uint64_t plane, std::string what)
{
    const auto at = std::make_tuple(row, column, plane);
    // Tuples compare by row, then column, then plane; at an equal place the fault told first
    // stays.
    if (at >= firstAt_) return;
    firstAt_ = at;
    firstFault = std::move(what);
}

std::string lossNote(const ImageLosses& losses, uint32_t length)
{
    std::vector<std::string> parts;
    // The first fault is worded only along with lost rows.
    if (!losses.rows.empty())
        parts.push_back(rowsText(losses.rows) + " of " + std::to_string(length) +
                        " white: " + losses.firstFault);
    if (!losses.checksumBlocks.empty()) parts.push_back(checksumText(losses));
    if (losses.badRows > 0)
        parts.push_back(std::to_string(losses.badRows) +
                        " corrupt row(s) of fax data show the row above them");
    std::string note;
    for (const std::string& part : parts) note += (note.empty() ? "" : "; ") + part;
    return note.empty() ? "" : " (" + note + ")";
}
