// A program as an MSVC host links qvdecode.dll: through the kit's import library, qvdecode.lib,
// with no LoadLibrary. Compiled in Microsoft mode and linked by lld-link with its own entry
// point and no C runtime (kernel32 alone, for ExitProcess), so that nothing but the import
// library can resolve qvdVersion and qvdDecodeBlock. It decodes one PackBits block and exits 0
// when the rows are those coded, or the number of the first check that failed.
#include <stddef.h>
#include <stdint.h>

#include "qv_decode.h"

extern "C" {

__declspec(dllimport) void __stdcall ExitProcess(unsigned code);

// The compiler may call these for copies and zeroing; without a C runtime, they are here.
void* memset(void* to, int value, size_t count)
{
    unsigned char* p = static_cast<unsigned char*>(to);
    while (count-- != 0) *p++ = static_cast<unsigned char>(value);
    return to;
}
void* memcpy(void* to, const void* from, size_t count)
{
    unsigned char* p = static_cast<unsigned char*>(to);
    const unsigned char* q = static_cast<const unsigned char*>(from);
    while (count-- != 0) *p++ = *q++;
    return to;
}

unsigned check()
{
    if (qvdVersion() != QVD_INTERFACE_VERSION) return 1;
    // Two rows of 6 bytes: a run of 6 x 0xAA, then 3 literal bytes and a run of 3 x 0x0F.
    const uint8_t coded[] = {0xFB, 0xAA, 0x02, 1, 2, 3, 0xFE, 0x0F};
    const uint8_t wanted[12] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 1, 2, 3, 0x0F, 0x0F, 0x0F};
    QvdBlockFormat format = {};
    format.size = sizeof format;
    format.compressionText = "MACPAINT PACKBITS";
    format.compressed = 1;
    format.width = 6;
    format.samplesPerPixel = 1;
    format.bitsPerSample = 8;
    format.predictor = 1;
    format.fillOrder = 1;
    QvdResult result = {};
    result.size = sizeof result;
    uint8_t rows[12] = {};
    if (qvdDecodeBlock(&format, coded, sizeof coded, rows, 6, 2, &result) != QVD_COMPLETE) return 2;
    if (result.status != QVD_COMPLETE || result.rowsComplete != 2) return 3;
    for (int i = 0; i < 12; ++i)
        if (rows[i] != wanted[i]) return 4;
    return 0;
}

void start() { ExitProcess(check()); }

}  // extern "C"
