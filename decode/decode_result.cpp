// The result type is header-only; this file keeps the library non-empty until its decoders
// arrive, and checks that the header stands on its own.
#include "decode/decode_result.h"
