/*
 * Checks formatting, UTF-8 handling and the escaping of text that comes from outside.
 */
#include "base/Text.h"

#include <gtest/gtest.h>

namespace mrd {
namespace {

TEST(Text, FormatsAtAnyLength) {
    // With the digit added, 254 and 255 give 255 and 256 characters, the two sides of a 256-byte
    // buffer.
    for (const size_t size : {0, 254, 255, 5000}) {
        const std::string text(size, 'x');
        EXPECT_EQ(format("%s%zu", text.c_str(), size_t(7)), text + "7");
    }
}

TEST(Text, EncodesAndCutsWholeCharacters) {
    std::string text;
    for (const char32_t c : {U'a', U'é', U'雪', U'😀'}) {
        appendUtf8(text, c);
    }
    ASSERT_EQ(text, "aé雪😀");
    // The characters take 1, 2, 3 and 4 bytes, so a cut may fall only at 0, 1, 3, 6 or 10.
    const size_t kept[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
    for (size_t limit = 0; limit < std::size(kept); ++limit) {
        EXPECT_EQ(utf8Prefix(text, limit).size(), kept[limit]);
    }
}

TEST(Text, ReplacesMalformedBytes) {
    EXPECT_EQ(validUtf8("aé雪😀"), "aé雪😀");
    // An overlong form, a surrogate, a value past U+10FFFF and a cut character: each byte is
    // replaced singly.
    EXPECT_EQ(validUtf8("\xC0\x80|\xED\xA0\x80|\xF4\x90\x80\x80|\xE9\x9B"), "��|���|����|��");
}

TEST(Text, QuotesAnyBytesForAStrictJsonReader) {
    EXPECT_EQ(quest::jsonQuote("\"\\\té\xC3"), R"("\"\\\u0009é�")");
}

TEST(Text, OutsideTextCannotForgeOrFloodLogLines) {
    EXPECT_EQ(printable("a\nerror: \x1B[2J"), "a error:  [2J");
    EXPECT_LT(printable(std::string(1 << 20, 'x')).size(), 1000u);
}

} // namespace
} // namespace mrd
