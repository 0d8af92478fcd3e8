// The JSON library's document type as the host's outputs use it (keys kept in insertion order),
// and the module's texts in UTF-8 and as JSON values.
#ifndef HOST_INFO_JSON_TEXT_H
#define HOST_INFO_JSON_TEXT_H

#include <string>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// A text of the module's in UTF-8: its Latin-1 bytes become the same code points.
std::string utf8FromLatin1(const char* text);

// A real answer as JSON: a number, or "nan", "inf" or "-inf", which JSON has no number for.
Json realValue(float value);

// A text answer as JSON: Latin-1 bytes become the same code points; null stays null.
Json textValue(const char* text);

#endif
