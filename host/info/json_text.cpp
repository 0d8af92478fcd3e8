/*
 * Converts the module's Latin-1 texts and floats into JSON values, with null for a null text and
 * strings for NaN and the infinities, which JSON numbers cannot express.
 */
#include "host/info/json_text.h"

#include <cmath>

std::string utf8FromLatin1(const char* text)
{
    std::string utf8;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p < 0x80) {
            utf8 += static_cast<char>(*p);
        } else {
            // Two bytes carry the character: 0xE9 becomes 0xC3 0xA9.
            utf8 += static_cast<char>(0xC0 | (*p >> 6));
            utf8 += static_cast<char>(0x80 | (*p & 0x3F));
        }
    }
    return utf8;
}

Json textValue(const char* text)
{
    if (text == nullptr) return nullptr;
    return utf8FromLatin1(text);
}

Json realValue(float value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return static_cast<double>(value);
}
