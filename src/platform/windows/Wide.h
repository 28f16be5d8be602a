#pragma once

#include <string>
#include <string_view>

// Between the program's UTF-8 and the system's UTF-16. Malformed input becomes U+FFFD.
namespace quest {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

} // namespace quest
