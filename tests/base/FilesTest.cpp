/*
 * Exercises reading, writing and replacing files in a temporary folder, and the check that keeps
 * file names inside their folder.
 */
#include "base/Files.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace mrd {
namespace {

TEST(Files, ReadsWholeFilesWithinTheLimitOnly) {
    const test::TempFolder folder;
    // A text mode could change the line end or stop at the 0x1A, and the length is given because
    // the text holds a zero byte.
    const std::string path = folder.write("é.bin", std::string("a\r\n\0\x1A", 5));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readFile(path, bytes, 5));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', '\r', '\n', 0, 0x1A}));
    EXPECT_FALSE(readFile(path, bytes, 4));
    EXPECT_FALSE(readFile(folder.path(), bytes));
    EXPECT_FALSE(readFile(folder / "not UTF-8 \xFF", bytes));
}

TEST(Files, ReplacingKeepsTheOldTextWhenTheNewCannotBeWritten) {
    const test::TempFolder folder;
    const std::string path = folder.write("report", "first");
    ASSERT_TRUE(replaceFile(path, "second"));
    EXPECT_FALSE(quest::pathExists(path + ".tmp"));

    // A folder now stands where the temporary file would go, so the replacement fails before the
    // old text is touched.
    folder.write("report.tmp/in the way", "");
    EXPECT_FALSE(replaceFile(path, "third"));
    EXPECT_EQ(folder.read("report"), "second");
}

TEST(Files, AWriteThatFailsOnlyAtCloseFails) {
    if (!quest::pathExists("/dev/full")) GTEST_SKIP() << "no device that is always full";
    // The device takes the buffered bytes and reports the lack of space only when they are
    // flushed.
    EXPECT_FALSE(writeFile("/dev/full", "short enough to stay in the buffer"));
}

TEST(Files, PlainNamesCannotLeaveTheirFolder) {
    for (const char* name : {"a", ".sent", "room #2.ply", "console", "com10", "雪"}) {
        EXPECT_TRUE(isPlainFileName(name)) << name;
    }
    // Windows keeps its device names reserved in any case and with any extension, and drops dots
    // and spaces at the end.
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "C:", "a:stream", "meta.json.", "a ",
                             "a\n", "NUL", "con .txt", "Com1.webp", "lpt²"}) {
        EXPECT_FALSE(isPlainFileName(name)) << name;
    }
}

} // namespace
} // namespace mrd
