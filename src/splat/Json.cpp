/*
 * Parses JSON text into a tree by recursive descent and offers forgiving readers for that tree.
 * The parser holds a view of the text still to be read, and its methods consume from the front of
 * it. A failure records a message and returns false, which passes up through the callers to
 * parseJson. The readers at the end turn a missing or mistyped value into an empty result, so
 * lookups can be chained without checks between them.
 */
#include "splat/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/Text.h"
#include "base/Utf16.h"

namespace mrd {
namespace {

// Bounds the recursion, and so the stack. The root is at depth 0, so a value inside 256 containers
// is read and one inside 257 is refused.
constexpr int kMaxDepth = 256;
constexpr size_t kEscapeDigits = 4;

// What a well-formed unsigned number beyond the range of a double stands for: infinity or zero.
double saturate(std::string_view number) {
    // Estimates the power of ten from where the point and the first nonzero digit stand. For 1e400
    // that is 1 - 0 + 400 = 401, so infinity; for 0.001e-400 it is 1 - 4 - 400 = -403, so zero.
    const size_t mark = std::min(number.find_first_of("eE"), number.size());
    const double point = double(std::min(number.find('.'), mark));
    const double leadingDigit = double(number.find_first_not_of("0."));
    // Without an exponent this is empty and strtoll gives 0. An exponent too long for 64 bits is
    // clamped by strtoll, which keeps its sign.
    const std::string exponent(number.substr(std::min(mark + 1, number.size())));
    const double magnitude = point - leadingDigit + double(std::strtoll(exponent.c_str(), {}, 10));
    return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0;
}

// strtod's result, but independent of the locale and linear in the number of digits.
std::optional<double> toDouble(std::string_view number) {
    const bool negative = number.starts_with('-');
    if (negative || number.starts_with('+')) number.remove_prefix(1);
    // from_chars takes a minus sign itself, so "--1" and "+-1" would pass without this test.
    if (number.starts_with('-')) return std::nullopt;

    double value = 0;
    const char* last = number.data() + number.size();
    const auto [end, status] = std::from_chars(number.data(), last, value);
    // from_chars is content with a valid prefix; comparing the end refuses text such as "1.2.3" or
    // "1-2".
    if (status == std::errc::invalid_argument || end != last) return std::nullopt;
    if (status == std::errc::result_out_of_range) value = saturate(number);
    return negative ? -value : value;
}

class Parser {
public:
    explicit Parser(std::string_view text) : rest_(text) {}

    bool readDocument(JsonValue& out) {
        if (!readValue(out, 0)) return false;
        skipSpace();
        return rest_.empty() || refuse("trailing characters");
    }

    const char* problem() const { return problem_; }

private:
    // Returns false so that callers can write `take(x) || refuse(y)`. Callers pass a failure up
    // without refusing again, so the innermost message is the one reported.
    bool refuse(const char* problem) {
        problem_ = problem;
        return false;
    }

    // The run is a view into the parsed text, not a copy, and is empty when the first character
    // doesn't belong.
    template <class Predicate>
    std::string_view takeWhile(Predicate belongs) {
        const std::string_view run(rest_.begin(),
                                   std::find_if_not(rest_.begin(), rest_.end(), belongs));
        rest_.remove_prefix(run.size());
        return run;
    }

    void skipSpace() {
        takeWhile([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    }

    bool take(std::string_view text) {
        if (!rest_.starts_with(text)) return false;
        rest_.remove_prefix(text.size());
        return true;
    }

    bool takeToken(std::string_view token) {
        skipSpace();
        return take(token);
    }

    bool readValue(JsonValue& out, int depth) {
        if (depth > kMaxDepth) return refuse("nested too deeply");
        // This skips the space even when no quote follows, which is why the tests below can use
        // plain take() and look at the front character directly.
        if (takeToken("\"")) {
            out.type = JsonValue::String;
            return readString(out.stringValue);
        }
        if (take("[")) return readArray(out, depth);
        if (take("{")) return readObject(out, depth);
        if (rest_.empty()) return refuse("unexpected end");
        switch (rest_.front()) {
            // Nothing is stored for null: `out` is always a fresh value here, whose type is Null
            // already.
            case 'n': return take("null") || refuse("syntax error");
            case 't':
            case 'f':
                out.type = JsonValue::Bool;
                out.boolValue = take("true");
                return out.boolValue || take("false") || refuse("syntax error");
            default: return readNumber(out);
        }
    }

    // Callers count before they add to the tree, so it never grows past the limit. The count
    // starts at 1 for the root.
    bool countValue() { return ++values_ <= kMaxJsonValues || refuse("too many values"); }

    bool readArray(JsonValue& out, int depth) {
        out.type = JsonValue::Array;
        if (takeToken("]")) return true;
        do {
            // The new element's reference stays valid through the recursion, which grows only the
            // element's own vectors. After a comma a value must follow, so "[1,]" is refused.
            if (!countValue() || !readValue(out.items.emplace_back(), depth + 1)) return false;
        } while (takeToken(","));
        return take("]") || refuse("expected , or ]");
    }

    bool readObject(JsonValue& out, int depth) {
        out.type = JsonValue::Object;
        if (takeToken("}")) return true;
        do {
            if (!takeToken("\"")) return refuse("expected a key");
            if (!countValue()) return false;
            JsonMember& member = out.members.emplace_back();
            if (!readString(member.key)) return false;
            if (!takeToken(":")) return refuse("expected :");
            if (!readValue(member.value, depth + 1)) return false;
        } while (takeToken(","));
        return take("}") || refuse("expected , or }");
    }

    // The opening quote has been taken.
    bool readString(std::string& out) {
        for (;;) {
            // Anything but a quote or a backslash is copied as it stands, raw line breaks
            // included.
            out += takeWhile([](char c) { return c != '"' && c != '\\'; });
            if (take("\"")) return true;
            // Ruling out an empty rest here lets readEscape look at the front character.
            if (!take("\\") || rest_.empty()) return refuse("unterminated string");
            if (!(take("u") ? readCodePoint(out) : readEscape(out))) return false;
        }
    }

    bool readEscape(std::string& out) {
        // The two strings pair up by index: 'n' is at 5 in the first, and the line feed at 5 in
        // the second.
        constexpr std::string_view kLetters = "\"\\/bfnrt", kMeanings = "\"\\/\b\f\n\r\t";
        const size_t escape = kLetters.find(rest_.front());
        if (escape == kLetters.npos) return refuse("bad escape");
        out += kMeanings[escape];
        rest_.remove_prefix(1);
        return true;
    }

    bool readCodePoint(std::string& out) {
        char32_t code = 0;
        if (!readCodeUnit(code)) return false;
        // Asks for room for a whole second escape. Otherwise the surrogate is appended alone, and
        // readString deals with what follows.
        const bool pairFollows = rest_.size() >= 2 + kEscapeDigits && rest_.starts_with("\\u");
        if (isHighSurrogate(code) && pairFollows) {
            char32_t low = 0;
            if (!take("\\u") || !readCodeUnit(low)) return false;
            if (isLowSurrogate(low)) {
                code = joinSurrogates(code, low);
            } else {
                // The second escape was no low surrogate, so the two are separate characters: the
                // first goes out now and the second below.
                appendUtf8(out, code);
                code = low;
            }
        }
        appendUtf8(out, code);
        return true;
    }

    bool readCodeUnit(char32_t& unit) {
        for (size_t i = 0; i < kEscapeDigits; ++i) {
            const int digit = rest_.empty() ? -1 : hexDigit(rest_.front());
            if (digit < 0) return refuse("bad \\u escape");
            // Each digit adds four bits, so `unit` must come in as 0; the digits 0041 give 0x41.
            unit = unit << 4 | char32_t(digit);
            rest_.remove_prefix(1);
        }
        return true;
    }

    bool readNumber(JsonValue& out) {
        const std::string_view text = takeWhile([](char c) {
            return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' ||
                   c == 'E';
        });
        if (text.empty()) return refuse("unexpected character");
        const std::optional<double> number = toDouble(text);
        if (!number) return refuse("bad number");
        out.type = JsonValue::Number;
        out.numberValue = *number;
        return true;
    }

    std::string_view rest_;
    size_t values_ = 1;
    const char* problem_ = "";
};

bool is(const JsonValue* value, JsonValue::Type type) {
    return value && value->type == type;
}

} // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
    if (type != Object) return nullptr;
    const auto member = std::find_if(members.begin(), members.end(),
                                     [&](const JsonMember& m) { return m.key == key; });
    return member == members.end() ? nullptr : &member->value;
}

bool parseJson(std::string_view text, JsonValue& out, std::string* error) {
    // Clears a reused tree, since the parser only adds to it. After a failure `out` holds what was
    // read up to that point.
    out = {};
    Parser parser(text);
    return parser.readDocument(out) || fail(error, std::string("JSON: ") + parser.problem());
}

const JsonValue* jsonMember(const JsonValue* object, std::string_view key) {
    return object ? object->find(key) : nullptr;
}

// The span points into the tree, so it lasts only as long as that array is neither changed nor
// destroyed.
std::span<const JsonValue> jsonItems(const JsonValue* value) {
    if (!is(value, JsonValue::Array)) return {};
    return value->items;
}

std::string jsonString(const JsonValue* value) {
    return is(value, JsonValue::String) ? value->stringValue : std::string();
}

std::optional<bool> jsonBool(const JsonValue* value) {
    if (!is(value, JsonValue::Bool)) return std::nullopt;
    return value->boolValue;
}

std::optional<double> jsonNumber(const JsonValue* value) {
    if (!is(value, JsonValue::Number) || !std::isfinite(value->numberValue)) return std::nullopt;
    return value->numberValue;
}

std::optional<float> jsonFloat(const JsonValue* value) {
    const std::optional<double> number = jsonNumber(value);
    // Tested before the cast, which is undefined for a double beyond float's range, such as 1e39.
    if (!number || std::abs(*number) > std::numeric_limits<float>::max()) return std::nullopt;
    return float(*number);
}

std::optional<int64_t> jsonInteger(const JsonValue* value, int64_t min, int64_t max) {
    const std::optional<double> number = jsonNumber(value);
    // The cast is undefined from 2^63 up, so this comes first; it also turns away -2^63 itself.
    // The cast cuts towards zero, so -0.5 becomes 0 and passes a minimum of 0.
    if (!number || std::abs(*number) >= 0x1p63) return std::nullopt;
    const auto whole = int64_t(*number);
    if (whole < min || whole > max) return std::nullopt;
    return whole;
}

} // namespace mrd
