#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// To MinGW's GCC "printf" means Microsoft's dialect, and Clang knows no "gnu_printf".
#ifdef __clang__
#define MRD_PRINTF(pattern, first) __attribute__((format(printf, pattern, first)))
#else
#define MRD_PRINTF(pattern, first) __attribute__((format(gnu_printf, pattern, first)))
#endif

// Texts are UTF-8 throughout. Nothing here depends on the locale.
namespace mrd {

/// printf into a string of whatever length it takes.
std::string format(const char* pattern, ...) MRD_PRINTF(1, 2);
std::string formatList(const char* pattern, va_list arguments) MRD_PRINTF(1, 0);

/// Stores `text` in an optional error string and returns false: `return fail(error, "…");`.
bool fail(std::string* error, std::string text);

/// Lower-cases the ASCII letters; every other byte stays.
std::string toLower(std::string text);

/// The pieces between separators, empty ones included: n separators give n + 1 views of `text`.
std::vector<std::string_view> split(std::string_view text, char separator);

/// The value of a hexadecimal digit of either case, or -1.
int hexDigit(char c);

/// Appends a code point (at most 21 bits) as one to four bytes.
void appendUtf8(std::string& text, char32_t codePoint);

inline bool isUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

/// The longest prefix of at most `maxBytes` that doesn't split a character.
std::string_view utf8Prefix(std::string_view text, size_t maxBytes);

/// `text` with U+FFFD for every byte that isn't part of a well-formed character.
std::string validUtf8(std::string_view text);

/// Outside text made fit for one log line: control characters become blanks, and a text of more
/// than a few hundred bytes is cut.
std::string printable(std::string_view text);

} // namespace mrd

namespace quest {

/// `text` without the blanks, tabs and line ends around it.
std::string trim(std::string_view text);

/// A JSON string literal, quotes included. Malformed UTF-8 becomes U+FFFD.
std::string jsonQuote(std::string_view text);

} // namespace quest
