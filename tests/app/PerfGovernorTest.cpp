/*
 * Drives the governor with runs of equal frame times and counts the seconds until it changes its
 * level, then checks the arithmetic behind the levels. The governor keeps its history between
 * calls, so within a test the order of the runs matters.
 */
#include "app/PerfGovernor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quest {
namespace {

constexpr double kHz = 100;
constexpr double kOnTimeMs = 10;
// At 100 Hz a frame has 10 ms. 12.5 ms is late, and 80 such frames fill a second exactly, so the
// count of windows comes out whole.
constexpr double kLateMs = 12.5;
constexpr int kNever = -1;

// The number of one-second windows of such frames that it takes to change the level.
int windowsUntilChange(PerfGovernor& governor, double frameMs, int atMost = 200) {
    for (int frames = 1; frames * frameMs <= atMost * 1000; ++frames) {
        if (governor.update(frameMs, kHz)) return int(frames * frameMs / 1000);
    }
    return kNever;
}

TEST(PerfGovernor, StepsDownAfterTwoSlowSecondsAndStaysWithinItsLevels) {
    PerfGovernor governor;
    // One slow window isn't enough, and the good ones that follow wipe it out: the first step down
    // below still takes two.
    EXPECT_EQ(windowsUntilChange(governor, kLateMs, 1), kNever);
    EXPECT_EQ(windowsUntilChange(governor, kOnTimeMs), kNever);
    for (int level = 1; level < kPerfLevelCount; ++level) {
        EXPECT_EQ(windowsUntilChange(governor, kLateMs), 2);
        EXPECT_EQ(governor.level(), level);
    }
    // At the last level there is nothing left to step down to.
    EXPECT_EQ(windowsUntilChange(governor, kLateMs), kNever);
}

TEST(PerfGovernor, WaitsLongerEachTimeABetterLevelFailsAtOnce) {
    PerfGovernor governor(1);
    for (const int hold : {12, 48, 120}) {
        EXPECT_EQ(windowsUntilChange(governor, kOnTimeMs), hold);
        EXPECT_EQ(windowsUntilChange(governor, kLateMs), 2);
    }
    // The wait has reached its ceiling: it stays at 120.
    EXPECT_EQ(windowsUntilChange(governor, kOnTimeMs), 120);

    // A level that has lasted is forgiven.
    EXPECT_EQ(windowsUntilChange(governor, kOnTimeMs, 5), kNever);
    // After five good windows the step down is no longer held against the better level, so the
    // next wait is back to 12.
    EXPECT_EQ(windowsUntilChange(governor, kLateMs), 2);
    EXPECT_EQ(windowsUntilChange(governor, kOnTimeMs), 12);
}

TEST(PerfGovernor, IgnoresWhatItCannotJudge) {
    PerfGovernor governor;
    // Two slow windows would change the level, so five frames that counted as slow would show.
    for (int i = 0; i < 5; ++i) {
        governor.update(INFINITY, kHz);
    }
    for (int i = 0; i < 5; ++i) {
        governor.update(1000, 0);
    }
    EXPECT_EQ(governor.level(), 0);
}

TEST(PerfLevels, CapSplatsAndShrinkTheRegionWithinBounds) {
    const uint32_t cap = splatCapOf(perfLevel(7), 3.5f);
    EXPECT_EQ(cap, 1'400'000u);
    // The limit is the larger of the cap and 60% of the splats: 1.8 million of 3 million here, but
    // only 1.2 million of 2 million, where the cap wins. It is 0 for a scene below the cap, or
    // without a cap.
    EXPECT_EQ(splatLimit(3'000'000, cap), 1'800'000u);
    EXPECT_EQ(splatLimit(2'000'000, cap), cap);
    EXPECT_EQ(splatLimit(1'000'000, cap), 0u);
    EXPECT_EQ(splatLimit(3'000'000, 0), 0u);

    // 1832 * 0.9 is 1648.8, which is cut to 1648. A scale of 1 keeps even an odd extent, and
    // nothing shrinks below 2.
    EXPECT_EQ(scaledExtent(1832, 0.9f), 1648u);
    EXPECT_EQ(scaledExtent(1833, 1), 1833u);
    EXPECT_EQ(scaledExtent(1, 0.5f), 2u);
    EXPECT_EQ(perfFoveationLevel(-1), 1);
    EXPECT_EQ(perfFoveationLevel(2), 2);
}

} // namespace
} // namespace quest
