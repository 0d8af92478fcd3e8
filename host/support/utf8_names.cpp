/*
 * Converts names between the UTF-8 used inside the program and the form the platform's paths take.
 * Windows needs UTF-16, converted by calling the system twice, once to measure and once to fill;
 * elsewhere the bytes pass through unchanged.
 */
#include "host/support/utf8_names.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#if defined(_WIN32)

std::wstring utf16FromUtf8(const std::string& text)
{
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    // The length is given explicitly, so n counts no terminator.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), n);
    return out;
}

std::string utf8FromUtf16(const wchar_t* text, size_t length)
{
    if (length == 0) return {};
    const int wide = static_cast<int>(length);
    // CP_UTF8 requires the last two arguments to be null.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, wide, out.data(), n, nullptr, nullptr);
    return out;
}

std::filesystem::path pathFromUtf8(const std::string& name)
{
    return std::filesystem::path(utf16FromUtf8(name));
}

std::string utf8FromPath(const std::filesystem::path& path)
{
    const std::wstring& wide = path.native();
    return utf8FromUtf16(wide.data(), wide.size());
}

#else

std::filesystem::path pathFromUtf8(const std::string& name) { return name; }
std::string utf8FromPath(const std::filesystem::path& path) { return path.native(); }

#endif
