/*
 * Formats, splits, cleans and quotes UTF-8 text byte by byte. One strict decoder decides what
 * counts as a well-formed character; validUtf8 steps through its input with it, and jsonQuote
 * escapes what validUtf8 returns. Cutting a text relies on less: it only backs up over
 * continuation bytes, so printable shortens a line without repairing malformed input.
 */
#include "base/Text.h"

#include <cstdio>
#include <utility>

namespace mrd {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr size_t kMaxPrintableBytes = 512;

// The length of the well-formed character that `text` starts with, or 0.
size_t characterLength(std::string_view text) {
    // `text` must not be empty.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return 1;
    // 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only start overlong forms, and
    // leads above 0xF4 would pass U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4) return 0;
    const size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (text.size() < length) return 0;

    // Keeps the payload bits of the lead: for three bytes 0x7F >> 3 is 0x0F, the low four.
    char32_t value = lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        if (!isUtf8Continuation(text[i])) return 0;
        value = value << 6 | (text[i] & 0x3F);
    }
    // Overlong two-byte forms are already excluded by the lead check.
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return overlong || surrogate || value > 0x10FFFF ? 0 : length;
}

} // namespace

std::string format(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    std::string text = formatList(pattern, arguments);
    va_end(arguments);
    return text;
}

std::string formatList(const char* pattern, va_list arguments) {
    char buffer[256];
    // The first pass consumes its list, so it gets a copy and leaves `arguments` for a second one.
    va_list firstTry;
    va_copy(firstTry, arguments);
    const int length = std::vsnprintf(buffer, sizeof buffer, pattern, firstTry);
    va_end(firstTry);
    if (length < 0) return {};
    // The length excludes the terminator: 255 characters fit the buffer, 256 don't.
    if (size_t(length) < sizeof buffer) return {buffer, size_t(length)};

    std::string text(size_t(length), '\0');
    // The extra byte is the string's own terminator, which is overwritten with the same zero.
    std::vsnprintf(text.data(), text.size() + 1, pattern, arguments);
    return text;
}

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

std::string toLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (size_t end = 0; (end = text.find(separator)) != std::string_view::npos;) {
        pieces.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    // The rest after the last separator, pushed even when empty, so an empty text gives one empty
    // piece.
    pieces.push_back(text);
    return pieces;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string& text, char32_t codePoint) {
    constexpr unsigned kLeadMarks[] = {0x00, 0xC0, 0xE0, 0xF0};
    const int following = codePoint < 0x80      ? 0
                          : codePoint < 0x800   ? 1
                          : codePoint < 0x10000 ? 2
                                                : 3;
    // U+00E9 has one following byte: the lead is 0xC0 | 3 = 0xC3, then comes 0x80 | 0x29 = 0xA9.
    text += char(kLeadMarks[following] | codePoint >> (6 * following));
    for (int i = following - 1; i >= 0; --i) {
        text += char(0x80 | (codePoint >> (6 * i) & 0x3F));
    }
}

std::string_view utf8Prefix(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // Looks at the first byte to be dropped: if it continues a character, the cut would split that
    // one, so it moves back to the lead. The size check above keeps the index in range.
    while (maxBytes > 0 && isUtf8Continuation(text[maxBytes])) {
        --maxBytes;
    }
    return text.substr(0, maxBytes);
}

std::string validUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    while (!text.empty()) {
        const size_t length = characterLength(text);
        if (length == 0) appendUtf8(valid, kReplacementCharacter);
        valid += text.substr(0, length);
        // After a malformed byte only that byte is skipped, as the next may start a good
        // character. The substr above then added nothing.
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return valid;
}

std::string printable(std::string_view text) {
    std::string line(utf8Prefix(text, kMaxPrintableBytes));
    for (char& c : line) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and
        // non-ASCII letters would be blanked.
        if (static_cast<unsigned char>(c) < ' ' || c == '\x7F') c = ' ';
    }
    // Blanking keeps the length, so a shorter line means that the text was cut.
    if (line.size() < text.size()) line += "…";
    return line;
}

} // namespace mrd

namespace quest {

std::string trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    // Nothing but blanks, or nothing at all; past this point find_last_not_of is sure to find a
    // character.
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

std::string jsonQuote(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : mrd::validUtf8(text)) {
        if (static_cast<unsigned char>(c) < ' ') {
            quoted += mrd::format("\\u%04x", c);
            continue;
        }
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace quest
