// Text from a file or a path, made safe to print on a terminal: a control character could
// otherwise move the cursor, retitle the window or worse.
#ifndef HOST_SUPPORT_TERMINAL_TEXT_H
#define HOST_SUPPORT_TERMINAL_TEXT_H

#include <string>

// text (UTF-8, or bytes that are not) with every C0 control but tab, DEL, every C1 control
// (U+0080 to U+009F) and every byte that is not part of valid UTF-8 written as a visible
// escape: \x1b, \x7f, \x9b.
std::string forTerminal(const std::string& text);

#endif
