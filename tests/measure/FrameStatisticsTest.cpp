/*
 * Feeds made-up frame intervals, GPU times and clock readings to four statistics classes and
 * compares their text output with known figures. Timestamps and durations are passed in as plain
 * numbers, so a result depends on the values in the test and their order, not on how fast the test
 * runs. Each test builds its own objects. The expected strings fix key order and decimals too, so
 * a change of format fails here as well as a change of arithmetic.
 */
#include <gmock/gmock.h>

#include "measure/BenchStats.h"
#include "measure/FrameMeter.h"
#include "measure/FrameProfile.h"
#include "measure/FrameTimeline.h"

namespace quest {
namespace {

using testing::EndsWith;
using testing::HasSubstr;

constexpr int64_t kSecond = 1'000'000'000;

// One frame of 5000 ms uses up the warm-up, so the next frame added is the first to be measured.
FrameMeter warmMeter(double targetHz) {
    FrameMeter meter(targetHz);
    meter.addFrame(5000, targetHz);
    return meter;
}

TEST(FrameMeter, MeasuresNothingDuringWarmUp) {
    FrameMeter meter(72);
    // The negative and the infinite interval count for nothing. The 11 ms frame begins before the
    // warm-up is over and belongs to it whole: 4999 + 11 = 5010.
    for (const double ms : {4999.0, -1.0, double(INFINITY), 11.0}) {
        meter.addFrame(ms, 72);
    }
    EXPECT_EQ(meter.toJson(),
              R"({"targetHz":72,"observedRatesHz":[],"warmupMs":5010,"measuredMs":0,"frames":0,)"
              R"("fps":0,"intervalMs":{"samples":0,"avg":0,"p50":0,"p95":0,"p99":0,"max":0,)"
              R"("stdDev":0,"overBudgetFraction":0},"worstWindowFps":null,)"
              R"("estimatedMissedSlots":0,"missedFraction":0,"meetsCadence":null})");
}

TEST(FrameMeter, PercentilesReachBeyondTheHistogram) {
    FrameMeter meter = warmMeter(90);
    for (const double ms : {2000.0, 11.14, 1000.06, 11.16}) {
        meter.addFrame(ms, 90);
    }
    // In order the intervals are 11.14, 11.16, 1000.06 and 2000, so each quarter picks one of
    // them, rounded to 0.1 ms.
    EXPECT_EQ(meter.percentile(0.25), 11.1);
    EXPECT_EQ(meter.percentile(0.5), 11.2);
    EXPECT_EQ(meter.percentile(0.75), 1000.1);
    EXPECT_EQ(meter.percentile(1), 2000);
    // At 90 Hz, 2000 ms spans 180 periods and 1000.06 ms spans 90; less the one that each frame
    // fills, 179 + 89 = 268 were missed.
    EXPECT_THAT(meter.toJson(), HasSubstr(R"("worstWindowFps":0.5,"estimatedMissedSlots":268,)"));
}

TEST(FrameMeter, JudgesTheCadenceAfterAMinute) {
    // A verdict needs a minute of measured frames: 5300 at 11.11 ms make 58.9 s, 5500 make 61.1 s.
    // A display that reports no rate fails even when the intervals are perfect.
    const struct {
        int frames;
        double reportedHz, oneStallMs;
        const char* verdict;
    } cases[] = {{5300, 90, 0, "null"},
                 {5500, 90, 33, "true"},
                 {5500, 90, 100, "false"}, // only the worst second gives it away
                 {5500, 0, 0, "false"}};
    for (const auto& c : cases) {
        FrameMeter meter = warmMeter(90);
        for (int i = 0; i < c.frames; ++i) {
            meter.addFrame(1000 / 90.0, c.reportedHz);
        }
        meter.addFrame(c.oneStallMs, c.reportedHz);
        EXPECT_THAT(meter.toJson(),
                    EndsWith(std::string("\"meets90HzCadence\":") + c.verdict + "}"));
    }
}

TEST(FrameTimeline, KeepsTheNewestSecondsAndMarksOnOneAxis) {
    // Room for two seconds and one mark.
    FrameTimeline timeline(2, 1);
    EXPECT_THAT(timeline.toJson(0, 0), HasSubstr(R"("startUnixMs":null)"));

    const int64_t start = 50 * kSecond;
    timeline.addMark(start, "dropped");
    timeline.addFrame(start, 11, 90);
    timeline.addFrame(start + 3 * kSecond, 27.8, 0);
    timeline.addFrame(start + 3 * kSecond + 5, 11, 90);
    timeline.addFrame(start + 13 * kSecond, 11, 90);
    // This frame comes after one of a later second and is left out: its 500 ms appears nowhere
    // below.
    timeline.addFrame(start + 12 * kSecond, 500, 90);
    timeline.addMark(start + 5 * kSecond / 2, "focus");
    // The axis starts at the whole second of the oldest entry kept, the mark at 52.5 s. That is 12
    // s before the call's 64 s, hence 100000 - 12000 = 88000, and the kept frames at 53 s and 63 s
    // get t = 1 and 11.
    EXPECT_EQ(timeline.toJson(start + 14 * kSecond, 100'000),
              R"({"secondMs":1000,"startUnixMs":88000,"columns":["t","frames","missed","worstMs"],)"
              R"("seconds":[[1,2,1,27.8],[11,1,0,11.0]],"marks":[[0.5,"focus"]],)"
              R"("droppedSeconds":1,"droppedMarks":1})");
}

TEST(FrameProfile, NamesWhatMadeAFrameSlowAtMostOnceASecond) {
    FrameProfile profile;
    // The first call only sets the time from which the next frame is counted; its 500 ms is
    // neither reported nor among the frames.
    EXPECT_FALSE(profile.endFrame(100, 500, 11.1));
    // A mark closes the part it names, which began at the mark before: update is 103.3 - 100.4 =
    // 2.9. What follows the last mark is waiting, 132.3 - 111.4 = 20.9.
    profile.mark(FrameProfile::Begin, 100.4);
    profile.mark(FrameProfile::Update, 103.3);
    profile.mark(FrameProfile::Render, 111.4);
    profile.addGpuMs(7.5);
    ASSERT_TRUE(profile.endFrame(132.3, 33.4, 11.1));
    EXPECT_EQ(
        profile.slowFrameText(),
        "display skipped 2 periods (33.4 ms): 11.4 ms of work (render 8.1, update 2.9, "
        "other 0.4), 20.9 ms waiting in xrWaitFrame; GPU 7.5 ms for the newest finished frame");

    // Slow, but only 998.7 ms after the last report, so it is counted without being reported. The
    // next frame lasts exactly 1.5 periods, which isn't slow yet.
    EXPECT_FALSE(profile.endFrame(1131, 16, 10));
    EXPECT_FALSE(profile.endFrame(1200, 15, 10));
    EXPECT_TRUE(profile.endFrame(1300, 16, 10));
    EXPECT_THAT(profile.slowFrameText(),
                HasSubstr("1 period (16.0 ms): 0.0 ms of work (other 0.0)"));
    EXPECT_THAT(profile.toJson(), HasSubstr(R"({"frames":4,"slowFrames":3,"workMs":{"mean":2.)"));
    EXPECT_THAT(profile.toJson(), EndsWith(R"("gpuMs":{"frames":1,"mean":7.5,"max":7.5}})"));
}

TEST(BenchStats, ReportsOnlyWhatWasSampled) {
    BenchStats stats;
    // A frame without a display rate, GPU times without a total and a negative clock are all
    // passed over.
    stats.addFrame(10, 0, 1);
    stats.addGpuTimes({-1, 1, 1, 1});
    stats.addGpuClock(-1);
    EXPECT_EQ(stats.frames(), 0u);
    EXPECT_THAT(stats.toJson(), EndsWith(R"("gpuMs":{"frames":0}})"));

    stats.addFrame(5, 90, 1);
    stats.addFrame(35, 90, 3);
    // A negative part is left out of the output, and the later sample that gives only a total
    // doesn't pull down the means of the other parts.
    stats.addGpuTimes({4, 1, -1, 2});
    stats.addGpuClock(500);
    // Cycles need a clock reading that came before: only this sample has one, and 6 ms at 500 MHz
    // make 3 million cycles.
    stats.addGpuTimes({6});
    EXPECT_EQ(stats.toJson(),
              R"({"frames":2,"seconds":0.04,"fps":50.00,"missedSlots":2,"missedPercent":50.00,)"
              R"("intervalMs":{"p50":5.00,"p95":35.00,"p99":35.00,"max":35.00},)"
              R"("workMs":{"mean":2.000,"p95":3.000,"max":3.000},"gpuMs":{"frames":2,)"
              R"("total":{"mean":5.000,"p50":4.000,"p95":6.000,"max":6.000},)"
              R"("project":{"mean":1.000,"p95":1.000},"draw":{"mean":2.000,"p95":2.000}},)"
              R"("gpuMHz":{"samples":1,"mean":500.0,"min":500.0,"max":500.0},)"
              R"("gpuMcycles":{"total":{"mean":3.000,"p95":3.000}}})");
}

} // namespace
} // namespace quest
