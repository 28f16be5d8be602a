/*
 * Fixes the results of wrapping text, clamping it to a number of lines, and shortening counts,
 * sizes and durations, with the edge cases of each.
 */
#include "ui/TextFormat.h"

#include <gmock/gmock.h>

#include <cmath>

namespace quest {
namespace {

using Lines = std::vector<std::string>;

TEST(TextFormat, WrapsAtBlanksOnly) {
    EXPECT_EQ(wrapWords("", 10), Lines{});
    EXPECT_EQ(wrapWords("  abcd   efghi ", 10), Lines{"abcd efghi"});
    EXPECT_EQ(wrapWords("abcd efghi", 9), (Lines{"abcd", "efghi"}));
    // A word longer than the width is kept whole on its own line.
    EXPECT_EQ(wrapWords("a far-too-long b", 5), (Lines{"a", "far-too-long", "b"}));
}

// The width is 10. "two things" just fits, so "two" moves down to join the last word; "two
// bridges" would take 11, so "bridges" stays alone.
TEST(TextFormat, ClampsWithAnEllipsisAndAvoidsALoneLastWord) {
    const struct {
        const char* text;
        size_t maxLines;
        Lines lines;
    } cases[] = {
        {"one two", 0, {}},
        {"one two three four five", 1, {"one two…"}},
        {"one two three four five", 2, {"one two", "three…"}},
        {"unbreakable word", 1, {"unbreakable…"}},
        {"one two three four five", 3, {"one two", "three", "four five"}},
        {"one two things", 2, {"one", "two things"}},
        {"one two bridges", 2, {"one two", "bridges"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wrapAndClampLines(c.text, 10, c.maxLines), c.lines) << c.text;
    }
}

TEST(TextFormat, ShortensNumbers) {
    EXPECT_EQ(formatCount(999), "999");
    // Counts are cut, not rounded.
    EXPECT_EQ(formatCount(1999), "1k");
    EXPECT_EQ(formatCount(1'240'000), "1.2M");
    // The unit is chosen before rounding, hence 1000 MB.
    EXPECT_EQ(formatSize(999'999'999), "1000 MB");
    EXPECT_EQ(formatSize(1e9), "1.0 GB");
    EXPECT_EQ(formatDuration(59.5), "1:00");
    EXPECT_EQ(formatDuration(125.4), "2:05");
    EXPECT_EQ(formatDuration(NAN), "0:00");
    // The seconds stop at 2147483647, the largest 32-bit int: 35791394 * 60 + 7.
    EXPECT_EQ(formatDuration(18e9), "35791394:07");
}

} // namespace
} // namespace quest
