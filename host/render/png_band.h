// One band of a PNG's image data: rows behind their filter bytes, compressed on their own as a
// piece of the picture's zlib stream, with the checksums that the writer joins.
//
// Each band is one deflate call from a reset stream, raw deflate ended by a full flush (the last
// band finishing the stream), so that the bands' bytes back to back are one deflate stream and
// each band can be compressed on any thread, in any order. The first band carries the zlib
// header; the writer adds the Adler-32 of the whole after the last.
#ifndef HOST_RENDER_PNG_BAND_H
#define HOST_RENDER_PNG_BAND_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct PngBand {
    PngBand();
    ~PngBand();
    PngBand(const PngBand&) = delete;
    PngBand& operator=(const PngBand&) = delete;

    // Filled by the writer: rows rows of rowBytes + 1 bytes, each byte after the first of a row
    // its sample byte (the first, the filter byte, is set here), and the row above the first.
    std::vector<uint8_t> rows;
    std::vector<uint8_t> above;
    size_t rowBytes = 0;
    uint32_t count = 0;  // rows
    bool first = false;  // the first band: the zlib header goes first
    bool last = false;   // the last band: the stream ends

    // Made by compress(): the chunk's data (the trailer aside), its CRC-32 from the type on, the
    // Adler-32 of the band's filtered bytes and their count.
    std::vector<uint8_t> compressed;
    uint32_t crc = 0;
    uint32_t adler = 1;
    size_t filteredBytes = 0;
    bool ok = false;

    // Filters the rows (each byte less the one above) and compresses them; sets ok. Runs on any
    // thread, touching nothing but the band and its own compressor.
    void compress();
    // The bytes its buffers and its compressor hold.
    uint64_t heldBytes() const;

private:
    // Made on the first compress and reset for each after: the band is kept for the next
    // picture, and a small page would spend as long making one as compressing. The band's own,
    // not its thread's: an object a thread keeps until it ends may be destroyed after the
    // storage it lives in, where threads are Windows threads.
    class Deflater;
    std::unique_ptr<Deflater> deflater_;
};

// Makes libdeflate pick its checksum routines for this processor, once, before any thread uses
// them: it picks them on first use and keeps the choice in a plain pointer, which threads
// starting together would write at once. Called before a render starts its threads and by
// every writer.
void prepareChecksums();

// The bytes a band of filteredBytes bytes holds while it is compressed, besides its rows: its
// compressed bytes at most and its compressor's state.
uint64_t pngBandWorkBytes(uint64_t filteredBytes);

#endif
