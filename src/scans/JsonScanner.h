#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Finds single values in a scan's JSON files without parsing them, so that a damaged file still
// gives what it can and a title can be replaced without touching any other byte.
namespace mrd::scan {

/// Where the value of the first such key starts, however deep it is nested; npos without one.
size_t findJsonValue(std::string_view text, std::string_view key);

/// The same among the members of the outermost object only.
size_t findTopLevelJsonValue(std::string_view text, std::string_view key);

/// The position of the quote that closes the string opened at `open`; npos when it never ends.
size_t findJsonStringEnd(std::string_view text, size_t open);

/// The position just after the value that starts at `at`, in a text that is well-formed JSON.
size_t findJsonValueEnd(std::string_view text, size_t at);

/// The first position from `at` on that holds no white space; the text's size at most.
size_t skipJsonBlanks(std::string_view text, size_t at);

/// The unescaped string under a key of the outermost object; empty when there is none. A string
/// that never ends runs to the end of the text, and half a surrogate pair becomes U+FFFD.
std::string readJsonString(std::string_view text, std::string_view key);

/// The key's number, which may stand inside quotes. It may be infinite or NaN.
std::optional<double> readJsonNumber(const std::string& text, std::string_view key);

/// Fills `out` with the leading numbers of the key's array and returns how many it wrote.
size_t readJsonNumbers(const std::string& text, std::string_view key, std::span<double> out);

} // namespace mrd::scan
