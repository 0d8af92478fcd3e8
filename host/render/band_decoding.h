// One band of an image in flight, and the decoding of it: the bytes of its strips or tiles as the
// image's worker read them, then its rows decoded block by block, what each block came to, and
// its picture rows converted. A band is the work of one task of the pool; it touches no reader,
// so many bands of one image are decoded at once on as many threads, each into its own buffers.
#ifndef HOST_RENDER_BAND_DECODING_H
#define HOST_RENDER_BAND_DECODING_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "decode/decoders.h"
#include "host/render/image_plan.h"
#include "host/render/pixel_conversion.h"

// Where a block lies: its number, its first image row and column, its plane.
struct BlockPlace {
    uint64_t number = 0;
    uint64_t firstRow = 0;
    uint64_t firstColumn = 0;
    uint64_t plane = 0;
};

// What became of one block.
struct BlockOutcome {
    uint32_t kept = 0;        // rows kept from the block's first row
    bool decodedAny = false;  // something of it was decoded: the image's coding is no question
    uint64_t faultRow = 0;    // the image row from which rows were lost, for fault
    std::string fault;        // why, as "the LZW data is corrupt at row 9"; empty when none
    // A coding with no decoder met at the block's first row, nothing decoded. What that means
    // depends on whether a block before it decoded anything, which the image's worker knows,
    // taking the bands in order: then the block's rows are lost for notDecoded; else the image
    // is not rendered for notRendered, or, when the module names no coding and the block is no
    // zlib stream, the block is lost as damaged Deflate and undecided says why the image is not
    // rendered should no block be Deflate.
    bool undecoded = false;
    std::string notDecoded, notRendered, undecided;
    uint32_t badRows = 0;  // fax rows replaced by the row above
    bool checksumMismatch = false;
};

// A part of a band whose pixels are lost: image rows and columns, each [first, end).
struct LostArea {
    uint32_t firstRow = 0, endRow = 0;
    uint32_t firstColumn = 0, endColumn = 0;
};

// One strip of each plane, or one row of tiles, of a band: its blocks and what it lost.
struct BlockRow {
    uint32_t firstRow = 0;
    uint32_t rows = 0;
    size_t firstBlock = 0, endBlock = 0;  // its blocks in the band's list
    uint32_t fewest = 0;                  // rows kept in every part of it
    bool wholeLost = false;               // no pixel kept
    std::vector<LostArea> lost;
};

struct BandWork {
    enum class Bytes : uint8_t {
        toRead,  // not read yet: the worker reads and decodes the block itself
        inRaw,   // read into raw, at offset, size bytes
        told,    // nothing to decode: the outcome is told already
    };
    struct Block {
        BlockPlace place;
        uint32_t rows = 0;  // of the image, from its first row: a tile may reach below
        Bytes bytes = Bytes::toRead;
        size_t offset = 0;
        size_t size = 0;
    };

    uint32_t index = 0;  // the band's number
    uint32_t firstRow = 0;
    uint32_t rows = 0;
    std::vector<Block> blocks;           // in the order they are read
    std::vector<BlockOutcome> outcomes;  // one for each block
    std::vector<BlockRow> blockRows;
    std::vector<uint8_t> raw;                  // the blocks' bytes, back to back
    std::vector<std::vector<uint8_t>> planes;  // the band's rows of each plane
    std::vector<const uint8_t*> pointers;      // to them
    std::vector<uint8_t> tile;                 // one tile's rows as stored
    std::vector<uint8_t> pictureRows;          // converted, unless the picture is whole
    ConversionScratch scratch;
    double decodingSeconds = 0;  // in the decoders
    std::exception_ptr failure;  // what a task could not do (no memory)

    // The bytes its buffers hold.
    uint64_t heldBytes() const;
};

// How the bands of one image are decoded and converted into one picture format: set up once
// for the image, then read by every band's task at once.
class BandDecoder {
public:
    // picture, when the plan needs the whole picture, is where its rows go (pictureRowBytes of
    // format each); else each band's rows go into its pictureRows.
    BandDecoder(const ImagePlan& plan, const PixelConverter& converter, const PictureFormat& format,
                uint8_t* picture);

    // Sets band w up as band number index: its rows, its blocks, its buffers.
    void prepare(BandWork& w, uint32_t index) const;
    // Where block k of w decodes its rows: its plane's rows, or a tile's as stored.
    qvdecode::OutputRows output(BandWork& w, size_t k) const;
    // Decodes block k of w from in into output(w, k) and sets its outcome.
    void decode(BandWork& w, size_t k, qvdecode::InputBytes in) const;
    // Decodes every block of w whose bytes are in its raw, then finishes it; a failure is kept
    // in w.failure. For a task: it throws nothing.
    void run(BandWork& w) const;
    // Once every block is decoded or told: each block row's losses, then the rows converted,
    // the lost pixels made white, and the rows mirrored where the orientation says.
    void finish(BandWork& w) const;
    // The converted rows of w from image row firstRow on; null when the picture is whole.
    const uint8_t* pictureRows(const BandWork& w, uint32_t firstRow) const;

private:
    // The text of a block's coding as it decodes: "the LZW data".
    std::string dataWords(qvdecode::InputBytes in) const;
    void lostFrom(BlockOutcome& o, uint64_t row, std::string why) const;
    void placeTile(BandWork& w, size_t k) const;

    const ImagePlan& plan_;
    const PixelConverter& converter_;
    const PictureFormat format_;
    const size_t pictureRowBytes_;
    uint8_t* const picture_;
    qvdecode::BlockFormat coding_;
};

#endif
