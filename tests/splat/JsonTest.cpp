/*
 * Parses short JSON texts and checks the resulting tree, the wording of errors and the typed
 * readers that take values out of it. parseJson fills a JsonValue whose members and items keep the
 * order of the text; the jsonNumber family then reads a node through a pointer that may be null.
 * The parser is more lenient than the standard about numbers and raw line breaks in strings, but
 * it limits the depth and the number of values.
 */
#include "splat/Json.h"

#include <cmath>

#include <gtest/gtest.h>

namespace mrd {
namespace {

JsonValue parsed(std::string_view text) {
    JsonValue value;
    EXPECT_TRUE(parseJson(text, value)) << text;
    return value;
}

// With an empty `inner`, the innermost array is empty and adds no further level.
std::string nested(size_t depth, const std::string& inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(Json, KeepsTheTextsOrderAndFindsTheFirstOfAKey) {
    const std::string text = R"( {"a": 1, "b": [true, false, null, {}], "a" : "x"})";
    // Both members called "a" are kept; find returns the first, and the second is reached only by
    // its index. White space is allowed on both sides of the document.
    const JsonValue root = parsed(text + "\r\n\t");
    ASSERT_EQ(root.members.size(), 3u);
    EXPECT_EQ(jsonNumber(root.find("a")), 1);
    EXPECT_EQ(jsonString(&root.members[2].value), "x");
    const auto items = jsonItems(root.find("b"));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(jsonBool(&items[0]), true);
    EXPECT_EQ(jsonBool(&items[1]), false);
    EXPECT_EQ(items[2].type, JsonValue::Null);
    // "b" is an array, so the inner call gives null, and the outer one passes null on: lookups can
    // be chained without a check in between.
    EXPECT_EQ(jsonMember(jsonMember(root.find("b"), "c"), "d"), nullptr);
    parsed(nested(257, ""));

    // The text ends with its closing brace, so every shorter piece of it is incomplete.
    for (size_t length = 0; length < text.size(); ++length) {
        JsonValue value;
        EXPECT_FALSE(parseJson(text.substr(0, length), value)) << length;
    }
}

TEST(Json, ReadsLenientNumbersAndEscapes) {
    const std::string zeros(400, '0');
    // Numbers too large become infinity and those too small become 0, without an error. The last
    // two need the digits and the exponent taken together: 1 with 400 zeros and e-2 is 1e398,
    // still above the largest double.
    const std::pair<std::string, double> numbers[] = {
        {"+1", 1},
        {".5", 0.5},
        {"5.", 5},
        {"007", 7},
        {"-2.5E+2", -250},
        {"-1e999", -INFINITY},
        {"1e-999", 0},
        {"0." + zeros + "1", 0},
        {"1" + zeros + "e-2", INFINITY},
    };
    for (const auto& [text, value] : numbers) {
        EXPECT_EQ(parsed(text).numberValue, value) << text;
    }
    EXPECT_EQ(parsed(R"("\"\\\/\b\f\n\r\t \u00e9\uD83D\ude00")").stringValue, "\"\\/\b\f\n\r\t é😀");
    // The length is given because the string starts with a zero byte, at which a plain literal
    // would end.
    EXPECT_EQ(parsed("\"\\u0000\n\"").stringValue, std::string("\0\n", 2));
}

TEST(Json, NamesTheFirstProblem) {
    // A form feed isn't white space here. At 257 arrays the number inside is one level too deep,
    // while the same arrays with nothing in them parse.
    const std::pair<std::string, std::string> cases[] = {
        {" ", "unexpected end"},
        {"[1,]", "unexpected character"},
        {"\f1", "unexpected character"},
        {"[1 2]", "expected , or ]"},
        {R"({"a":1,})", "expected a key"},
        {R"({"a" 1})", "expected :"},
        {R"({"a":1)", "expected , or }"},
        {"tru", "syntax error"},
        {"nul", "syntax error"},
        {"truex", "trailing characters"},
        {"1e", "bad number"},
        {"-", "bad number"},
        {"+-1", "bad number"},
        {R"("\q")", "bad escape"},
        {R"("\u12")", "bad \\u escape"},
        {R"("\ud83d\u12zz")", "bad \\u escape"},
        {"\"a\\", "unterminated string"},
        {nested(257, "1"), "nested too deeply"},
    };
    for (const auto& [text, problem] : cases) {
        JsonValue value;
        std::string error;
        EXPECT_FALSE(parseJson(text, value, &error)) << text;
        EXPECT_EQ(error, "JSON: " + problem) << text;
    }
}

TEST(Json, RefusesADocumentWhoseTreeWouldExhaustMemory) {
    std::string row = "[0";
    for (int i = 1; i < 1024; ++i) {
        row += ",0";
    }
    std::string text = "[";
    // Each row adds 1024 numbers and its own array, so the limit is passed before the text ends.
    // The closing "0]" makes the text well formed, which leaves the count as the only reason to
    // refuse it.
    for (size_t values = 0; values < kMaxJsonValues; values += 1024) {
        text += row + "],";
    }
    JsonValue value;
    std::string error;
    EXPECT_FALSE(parseJson(text + "0]", value, &error));
    EXPECT_EQ(error, "JSON: too many values");
}

TEST(Json, TypedReadersRefuseWhatDoesNotFit) {
    // Fractions are cut towards zero before the range check, so -0.9 fits 0 to 4 and so does 4.9.
    // 1e19 is too large for int64_t, 1e39 is a fine double but too large for a float, 1e999 was
    // parsed as infinity, and "1" is a string.
    const JsonValue root = parsed(R"([-0.9, 4.9, 5, 1e19, 1e39, 1e999, "1"])");
    const JsonValue* item = root.items.data();
    EXPECT_EQ(jsonInteger(item, 0, 4), 0);
    EXPECT_EQ(jsonInteger(item + 1, 0, 4), 4);
    EXPECT_FALSE(jsonInteger(item + 2, 0, 4));
    EXPECT_FALSE(jsonInteger(item + 3, INT64_MIN, INT64_MAX));
    EXPECT_FALSE(jsonFloat(item + 4));
    EXPECT_FALSE(jsonNumber(item + 5));
    EXPECT_FALSE(jsonNumber(item + 6));
}

} // namespace
} // namespace mrd
