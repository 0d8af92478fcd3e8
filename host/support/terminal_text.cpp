/*
 * Copies text while replacing what a terminal could act on or not decode with visible escapes.
 * Plain ASCII is settled byte by byte; anything higher must first pass as a whole UTF-8 sequence.
 */
#include "host/support/terminal_text.h"

#include <cstdint>

namespace {

// Writes the low 8 bits as two digits: 0x1B gives 1, then b.
void escape(std::string& out, unsigned value)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\x";
    out += hex[(value >> 4) & 0xF];
    out += hex[value & 0xF];
}

// The length of the valid UTF-8 sequence at text[i], or 0 when there is none.
size_t sequenceLength(const std::string& text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length;
    uint32_t code;
    // C0 and C1 are left out as leads because they could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
    else return 0;
    // A sequence cut off by the end of the text is invalid.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong means a shorter form exists: E0 80 AF decodes to 0x2F, below 0x800.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string forTerminal(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7F) escape(out, c);
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        const size_t length = sequenceLength(text, i);
        if (length == 0) {
            // Only this byte is escaped; the next is examined afresh, so valid text after a stray
            // byte survives.
            escape(out, c);
            ++i;
        } else if (length == 2 && c == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) {
            // C2 9B comes out as \x9b, just as a lone byte 9B does.
            escape(out, static_cast<uint8_t>(text[i + 1]));  // U+0080 to U+009F
            i += 2;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}
