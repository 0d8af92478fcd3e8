// File and folder names are UTF-8 strings throughout the host. Windows takes them as UTF-16
// through its wide API, and reads a narrow name in the ANSI code page, which cannot spell most
// names; these convert at that edge. On Linux names are bytes and pass unchanged.
#ifndef HOST_SUPPORT_UTF8_NAMES_H
#define HOST_SUPPORT_UTF8_NAMES_H

#include <filesystem>
#include <string>

// A path for std::filesystem and the file streams from a UTF-8 name, and back.
std::filesystem::path pathFromUtf8(const std::string& name);
std::string utf8FromPath(const std::filesystem::path& path);

#if defined(_WIN32)
// Invalid sequences become U+FFFD, so a bad name fails to open instead of failing to convert.
std::wstring utf16FromUtf8(const std::string& text);
std::string utf8FromUtf16(const wchar_t* text, size_t length);
#endif

#endif
