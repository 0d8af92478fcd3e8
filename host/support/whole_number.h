// Whole numbers given on the command line, checked against their range with a message of our
// own: decimal digits only (no sign, no spaces, no other base), from min to max.
#ifndef HOST_SUPPORT_WHOLE_NUMBER_H
#define HOST_SUPPORT_WHOLE_NUMBER_H

#include <cstdint>
#include <string>

// Why text is not a whole number from min to max, as in "a whole number from 1 to 1024, not
// 'abc'" (unit, when given, after "number": "a whole number of MiB from ..."); the text is
// shown made safe for a terminal and cut short. Empty when it is one.
std::string wholeNumberProblem(const std::string& text, uint64_t min, uint64_t max,
                               const char* unit = nullptr);

// The value of a text that has no problem.
uint64_t wholeNumberValue(const std::string& text);

#endif
