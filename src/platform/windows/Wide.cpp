/*
 * Converts between UTF-8 and UTF-16 in two passes: the first call, given no room, returns the
 * length, and the second fills a string of that size.
 */
#include "platform/windows/Wide.h"

#include <windows.h>

namespace quest {

std::wstring toWide(std::string_view utf8) {
    const auto convert = [&](wchar_t* out, int capacity) {
        return MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out, capacity);
    };
    // Windows takes a length of 0 for an error, so empty text returns early.
    if (utf8.empty()) return {};
    std::wstring wide(size_t(convert(nullptr, 0)), L'\0');
    convert(wide.data(), int(wide.size()));
    return wide;
}

std::string toUtf8(std::wstring_view wide) {
    const auto convert = [&](char* out, int capacity) {
        return WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out, capacity,
                                   nullptr, nullptr);
    };
    if (wide.empty()) return {};
    std::string utf8(size_t(convert(nullptr, 0)), '\0');
    convert(utf8.data(), int(utf8.size()));
    return utf8;
}

} // namespace quest
