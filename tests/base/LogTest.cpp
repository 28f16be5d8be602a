/*
 * Captures what the logger writes to the console and to its file, and checks the form of the
 * lines, also when many threads log at once.
 */
#include "base/Log.h"

#include <gmock/gmock.h>

#include "base/Parallel.h"
#include "support/LogCapture.h"

namespace mrd {
namespace {

TEST(Log, MarksLevelsOnTheConsoleAndInTheFile) {
    const test::LogCapture log;
    testing::internal::CaptureStderr();
    logInfo("%d%%", 5);
    logWarning("w");
    logMessage(LogLevel::Error, "e");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "5%\nwarning: w\nerror: e\n");
    EXPECT_THAT(log.text(), testing::MatchesRegex("..:..:..\\.... I 5%\n"
                                                  "..:..:..\\.... W w\n"
                                                  "..:..:..\\.... E e\n"));
}

TEST(Log, LinesOfDifferentThreadsStayWhole) {
    constexpr size_t kLines = 64;
    const std::string message(300, 'x');
    const test::LogCapture log;
    parallelFor(kLines, 1, [&](size_t, size_t) { logInfo("%s", message.c_str()); });

    const std::string text = log.text();
    const auto lines = split(text, '\n');
    // The text ends with a line break, so that splitting it gives one empty piece more than there
    // are lines.
    ASSERT_EQ(lines.size(), kLines + 1);
    for (size_t i = 0; i < kLines; ++i) {
        // The time stamp takes 12 characters and differs from run to run, so it is skipped.
        EXPECT_EQ(lines[i].substr(12), " I " + message);
    }
}

} // namespace
} // namespace mrd
