/*
 * Feeds the scanner whole, odd and broken texts and checks that it gives back what can be read
 * instead of failing. Strings are looked up in the outermost object, numbers at any depth. A key
 * that isn't found gives an empty string, a count of 0 or no value.
 */
#include "scans/JsonScanner.h"

#include <gmock/gmock.h>

#include <array>

#include "base/Text.h"

namespace mrd::scan {
namespace {

using Case = std::pair<std::string, std::string>;

TEST(JsonScanner, ReadsTheTitleOfTheOutermostObjectOnly) {
    // The first of two titles wins, and a value that happens to be "title" is no key. Braces and
    // escaped quotes inside a string don't count as structure.
    for (const auto& [text, title] : std::vector<Case>{
             {"{\"title\" \t:\r\n \"Hall\"}", "Hall"},
             {R"({"camera":{"title":"Left"},"list":[{"title":"A"}],"title":"Hall"})", "Hall"},
             {R"({"camera":{"title":"Left"}})", ""},
             {R"({"note":"{ \"title\": \"no\" \\","title":"Hall"})", "Hall"},
             {R"({"sortBy":"title","title":"Hall","title":"Later"})", "Hall"},
             {R"({"title":7})", ""},
             {R"({"title":"never ends)", "never ends"},
         }) {
        EXPECT_EQ(readJsonString(text, "title"), title) << text;
    }
}

TEST(JsonScanner, UnescapesToValidUtf8) {
    for (const auto& [escaped, value] : std::vector<Case>{
             {R"(\"a\" \\ \/ \b\f\n\r\t")", "\"a\" \\ / \b\f\n\r\t"},
             {R"(\u0041\u00e9\u20AC")", "Aé€"},
             {R"(\ud83c\udfe0!")", "🏠!"},
             {R"(\u041€b")", "Ab"},
             {R"(\ud83c\u0041")", "\uFFFDA"},
             {R"(\udfe0\ud83c\ud83c\udfe0\ud83c")", "\uFFFD\uFFFD🏠\uFFFD"},
             {R"(\u41zzb")", "Ab"},
             {R"(a\u12)", "a12"},
             {R"(a\)", "a\\"},
         }) {
        EXPECT_EQ(readJsonString(R"({"title":")" + escaped, "title"), value) << escaped;
    }
}

TEST(JsonScanner, ReadsNumbersAtAnyDepth) {
    const std::string text =
        R"({"note":"\"size": 1","lens":{"size" : [ 1.5,-2 , 3e2 ]},"width":"640","pose":null})";
    std::array<double, 4> numbers{};
    // The first "size" opens with an escaped quote and is no key, even though a number follows it.
    // The unused fourth slot keeps its 0.
    EXPECT_EQ(readJsonNumbers(text, "size", numbers), 3u);
    EXPECT_THAT(numbers, testing::ElementsAre(1.5, -2, 300, 0));
    EXPECT_EQ(readJsonNumbers(text, "size", std::span(numbers).first(2)), 2u);
    EXPECT_EQ(readJsonNumbers(text, "pose", numbers), 0u);

    EXPECT_EQ(readJsonNumber(text, "width"), 640);
    EXPECT_EQ(readJsonNumber(text, "pose"), std::nullopt);
    EXPECT_EQ(readJsonNumber(text, "height"), std::nullopt);
}

TEST(JsonScanner, SurvivesATextCutAtAnyLength) {
    const std::string whole = R"({"title" : "a\"\ud83c\udfe0", "size" : [1, 2], "width" : "3"})";
    for (size_t length = 0; length <= whole.size(); ++length) {
        const std::string text = whole.substr(0, length);
        const std::string title = readJsonString(text, "title");
        // A cut can fall between the two halves of the surrogate pair, and the title must be valid
        // UTF-8 even then.
        EXPECT_EQ(title, validUtf8(title)) << text;
        std::array<double, 4> numbers{};
        EXPECT_LE(readJsonNumbers(text, "size", numbers), 2u) << text;
        // Either no value or 3 is accepted, but not some other number.
        EXPECT_EQ(readJsonNumber(text, "width").value_or(3), 3) << text;
    }
}

} // namespace
} // namespace mrd::scan
