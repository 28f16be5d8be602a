/*
 * Looks up keys in JSON text by scanning for quotes, colons and braces, without building a tree.
 * Lookups yield offsets, with npos for no value, and the readers decode from there. readJsonString
 * searches the outermost object, while the two number readers take the first matching key at any
 * depth. An offset may equal the text's size or be npos, so holds() checks the bound before it
 * reads. Strings are decoded through a string_view that the escape helpers shorten by what they
 * consume.
 */
#include "scans/JsonScanner.h"

#include <algorithm>
#include <cstdlib>

#include "base/Text.h"
#include "base/Utf16.h"

namespace mrd::scan {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kBlanks = " \t\n\v\f\r";

constexpr size_t kHexDigits = 4;
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool holds(std::string_view text, size_t at, char c) {
    return at < text.size() && text[at] == c;
}

// Where the value starts when the string that ends before `at` is a key; else none.
std::optional<size_t> valueAfterKey(std::string_view text, size_t at) {
    at = skipJsonBlanks(text, at);
    if (!holds(text, at, ':')) return std::nullopt;
    at = skipJsonBlanks(text, at + 1);
    // A key with nothing after its colon yields npos rather than nullopt, so the callers end their
    // search there instead of trying a later match.
    return at < text.size() ? at : npos;
}

// Reads the number at `at` and steps over it.
std::optional<double> takeNumber(const std::string& text, size_t& at) {
    // strtod needs a terminated buffer, hence the std::string parameter. It skips leading white
    // space itself, and `at` stays put when it finds no number.
    const char* const start = text.c_str() + at;
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    at += size_t(end - start);
    return end == start ? std::nullopt : std::optional(value);
}

// Consumes the four characters after "\u"; the number ends at the first that is no hex digit.
char32_t takeCodeUnit(std::string_view& rest) {
    char32_t unit = 0;
    // The caller must have made sure that four characters are left. "00e9" gives 0xE9.
    for (size_t i = 0; i < kHexDigits && hexDigit(rest[i]) >= 0; ++i) {
        unit = unit << 4 | char32_t(hexDigit(rest[i]));
    }
    rest.remove_prefix(kHexDigits);
    // A damaged escape may end inside a character.
    while (!rest.empty() && isUtf8Continuation(rest.front())) {
        rest.remove_prefix(1);
    }
    return unit;
}

// Consumes a "\u" escape's digits, and the next escape too when the two form a pair.
char32_t takeCodePoint(std::string_view& rest) {
    constexpr std::string_view kEscape = "\\u";
    const char32_t unit = takeCodeUnit(rest);
    if (isLowSurrogate(unit)) return kReplacementCharacter;
    if (!isHighSurrogate(unit)) return unit;
    if (!rest.starts_with(kEscape) || rest.size() < kEscape.size() + kHexDigits) {
        return kReplacementCharacter;
    }

    std::string_view afterPair = rest.substr(kEscape.size());
    const char32_t low = takeCodeUnit(afterPair);
    if (!isLowSurrogate(low)) return kReplacementCharacter;
    rest = afterPair;
    return joinSurrogates(unit, low);
}

// Consumes what follows a backslash.
void appendEscape(std::string& value, std::string_view& rest) {
    const char letter = rest.front();
    rest.remove_prefix(1);
    switch (letter) {
        case 'b': value += '\b'; break;
        case 'f': value += '\f'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 't': value += '\t'; break;
        case 'u':
            if (rest.size() >= kHexDigits) appendUtf8(value, takeCodePoint(rest));
            break;
        // Covers the quote, the backslash and the slash, which stand for themselves; an unknown
        // letter is kept without its backslash.
        default: value += letter;
    }
}

} // namespace

size_t findJsonValue(std::string_view text, std::string_view key) {
    const std::string quoted = '"' + std::string(key) + '"';
    for (size_t at = text.find(quoted); at != npos; at = text.find(quoted, at + 1)) {
        // An escaped quote lies inside a longer string, so the match is just the tail of a key
        // such as "my \"title".
        if (at > 0 && text[at - 1] == '\\') continue;
        if (const auto value = valueAfterKey(text, at + quoted.size())) return *value;
    }
    return npos;
}

size_t findTopLevelJsonValue(std::string_view text, std::string_view key) {
    // Signed, so that a stray closing brace makes it negative instead of wrapping round to a huge
    // depth.
    ptrdiff_t depth = 0; // of objects: an array has no keys of its own
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '{') ++depth;
        if (text[at] == '}') --depth;
        if (text[at] != '"') continue;

        const size_t end = findJsonStringEnd(text, at);
        if (end == npos) break;
        // A string value that equals the key gets this far too, but no colon follows it, so the
        // search goes on.
        if (depth <= 1 && text.substr(at + 1, end - at - 1) == key) {
            if (const auto value = valueAfterKey(text, end + 1)) return *value;
        }
        // Jumping to the closing quote keeps braces inside strings out of the depth.
        at = end;
    }
    return npos;
}

size_t findJsonStringEnd(std::string_view text, size_t open) {
    for (size_t at = open + 1; at < text.size(); ++at) {
        if (text[at] == '"') return at;
        if (text[at] == '\\') ++at;
    }
    return npos;
}

size_t findJsonValueEnd(std::string_view text, size_t at) {
    for (size_t depth = 0; at < text.size(); ++at) {
        const char c = text[at];
        const bool closes = c == '}' || c == ']';
        // Tested before the depth changes, so the value's own closing bracket is still included.
        // In "[1, 2], 3" the comma at 2 lies at depth 1 and is passed; the one at 6 ends the
        // value.
        if (depth == 0 && (closes || c == ',' || kBlanks.find(c) != npos)) break;
        if (c == '{' || c == '[') ++depth;
        if (closes) --depth;
        // An unended string gives npos; the minimum then lets the loop's increment land exactly on
        // the text's size.
        if (c == '"') at = std::min(findJsonStringEnd(text, at), text.size() - 1);
    }
    return at;
}

size_t skipJsonBlanks(std::string_view text, size_t at) {
    return std::min(text.find_first_not_of(kBlanks, at), text.size());
}

std::string readJsonString(std::string_view text, std::string_view key) {
    const size_t open = findTopLevelJsonValue(text, key);
    if (!holds(text, open, '"')) return {};

    std::string value;
    for (std::string_view rest = text.substr(open + 1); !rest.empty() && rest.front() != '"';) {
        const char c = rest.front();
        rest.remove_prefix(1);
        // A backslash that is the very last character is kept as it is, since appendEscape needs
        // one to follow.
        if (c == '\\' && !rest.empty()) {
            appendEscape(value, rest);
        } else {
            value += c;
        }
    }
    return value;
}

std::optional<double> readJsonNumber(const std::string& text, std::string_view key) {
    size_t at = findJsonValue(text, key);
    if (at == npos) return std::nullopt;
    if (text[at] == '"') ++at;
    return takeNumber(text, at);
}

size_t readJsonNumbers(const std::string& text, std::string_view key, std::span<double> out) {
    size_t at = findJsonValue(text, key);
    if (!holds(text, at, '[')) return 0;
    ++at;

    size_t count = 0;
    while (count < out.size()) {
        const std::optional<double> number = takeNumber(text, at);
        if (!number) break;
        out[count++] = *number;
        at = skipJsonBlanks(text, at);
        // The comma is optional, so numbers parted by blanks are read as well. After the last
        // number strtod meets the bracket, and the loop ends.
        if (holds(text, at, ',')) ++at;
    }
    return count;
}

} // namespace mrd::scan
