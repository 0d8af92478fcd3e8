#include "host/support/whole_number.h"

#include "host/support/terminal_text.h"

namespace {

// At most this much of a text refused is shown, so that the message stays one short line.
constexpr size_t SHOWN = 24;

// The value of a text of digits alone; false when it has anything else or exceeds 2^64 - 1.
bool digitsValue(const std::string& text, uint64_t& value)
{
    if (text.empty()) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

}  // namespace

std::string wholeNumberProblem(const std::string& text, uint64_t min, uint64_t max,
                               const char* unit)
{
    uint64_t value = 0;
    if (digitsValue(text, value) && value >= min && value <= max) return {};
    std::string shown = forTerminal(text);
    if (shown.size() > SHOWN) shown = shown.substr(0, SHOWN - 3) + "...";
    return std::string("a whole number") + (unit != nullptr ? " of " + std::string(unit) : "") +
           " from " + std::to_string(min) + " to " + std::to_string(max) + ", not '" + shown + "'";
}

uint64_t wholeNumberValue(const std::string& text)
{
    uint64_t value = 0;
    return digitsValue(text, value) ? value : 0;
}
