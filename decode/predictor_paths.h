// The instruction sets the horizontal predictor can be undone with. undoHorizontalPredictor
// takes the best the processor has; the others are here so that tests can check each against
// the plain one on the same rows.
#ifndef QV_DECODE_PREDICTOR_PATHS_H
#define QV_DECODE_PREDICTOR_PATHS_H

#include <cstdint>

#include "decode/decoders.h"

namespace qvdecode {

enum class PredictorPath : uint8_t {
    plain,  // one sample at a time, any processor
    sse,    // one row at a time, 16 bytes at once (SSE2, with SSSE3 where there is one)
    avx2,   // two rows at a time, 16 bytes of each at once (a row alone as two halves),
            // 8- and 16-bit samples of 1 to 4 a pixel; others as sse
    best,   // the fastest of the above the processor has
};

// Whether this build and this processor can take the path.
bool predictorPathAvailable(PredictorPath path);

// undoHorizontalPredictor on the given path (best where the path is not available).
DecodeResult undoHorizontalPredictorOn(PredictorPath path, const PredictorFormat& format,
                                       OutputRows out, uint32_t rows);

}  // namespace qvdecode

#endif
