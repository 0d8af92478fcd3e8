// Fuzz target: the LZW decoder, both bit orders (the input chooses by its first bytes), and the
// horizontal predictor over the rows it completes, in the depth, samples and byte order the
// options byte gives.
#include "decoder_fuzz.h"

namespace {

qvdecode::PredictorFormat predictorFormat(const fuzzdecode::Block& b)
{
    static constexpr uint32_t BITS[4] = {8, 16, 32, 4};  // 4: refused
    qvdecode::PredictorFormat f;
    f.bitsPerSample = BITS[b.options & 3];
    f.samplesPerPixel = 1 + ((b.options >> 2) & 7);
    f.bigEndian = (b.options & 0x20) != 0;
    const size_t pixelBytes =
        size_t{f.samplesPerPixel} * (f.bitsPerSample / 8 ? f.bitsPerSample / 8 : 1);
    // Rows of whole pixels, or now and then a width that does not fit the row.
    f.width = static_cast<uint32_t>(b.rowBytes / pixelBytes + ((b.options & 0x40) ? 1 : 0));
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdecode::Block b;
    if (!fuzzdecode::parse(data, size, b)) return 0;
    fuzzdecode::decodeTwice(b, qvdecode::decodeLzw, true);

    fuzzdecode::Output out(b.rowBytes, b.rows);
    const qvdecode::DecodeResult r = qvdecode::decodeLzw(b.in, out.rows);
    if (b.options & 0x80) {
        const qvdecode::DecodeResult p =
            qvdecode::undoHorizontalPredictor(predictorFormat(b), out.rows, r.rowsComplete);
        if (p.status == qvdecode::DecodeStatus::unsupported
                ? p.reason == nullptr
                : !p.ok() || p.rowsComplete != r.rowsComplete)
            fuzzdecode::fail("the predictor's result does not match the rows it was given");
    }
    return 0;
}
