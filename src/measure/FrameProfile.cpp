/*
 * Books the time between marks on named steps and finds the frames that took too long. Marks add
 * to the open frame until endFrame books the rest as the wait, moves the steps to the last closed
 * frame and adds them to the totals. The text for a slow frame is built from that last closed
 * frame, so it has to be fetched before the next endFrame. GPU times come in separately and have
 * their own count.
 */
#include "measure/FrameProfile.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "base/Text.h"
#include "measure/JsonText.h"

namespace quest {
namespace {

constexpr double kSlowPeriods = 1.5;
constexpr double kReportEveryMs = 1000;
constexpr double kMinNamedStepMs = 0.5;
constexpr double kMinOtherMs = 0.05;

} // namespace

const char* FrameProfile::stepName(Step step) {
    // The names stand in the order of the Step enum, which indexes them; a new step needs its name
    // at the same place.
    constexpr const char* kNames[StepCount] = {"begin", "update", "capture", "coverage", "render",
                                               "card",  "end",    "input",   "loads",    "wait"};
    return step < StepCount ? kNames[step] : "?";
}

void FrameProfile::Tally::add(double ms) {
    totalMs += ms;
    maxMs = std::max(maxMs, ms);
}

std::string FrameProfile::Tally::members(uint64_t samples) const {
    // The braces are left to the caller, so that toJson can put a frame count in front. With no
    // samples the divisor is 1 and the mean 0.
    return mrd::format(R"("mean":%.1f,"max":%.1f)",
                       totalMs / double(std::max<uint64_t>(samples, 1)), maxMs);
}

void FrameProfile::mark(Step step, double nowMs) {
    // A step marked twice in a frame adds up. A time before the last mark books nothing, yet
    // becomes the new starting point.
    stepMs_[step] += std::max(0.0, nowMs - lastMarkMs_);
    lastMarkMs_ = nowMs;
}

bool FrameProfile::endFrame(double nowMs, double frameMs, double periodMs) {
    mark(Wait, nowMs);
    const auto closed = std::exchange(stepMs_, {});
    // The first frame's steps were measured from no start.
    if (!std::exchange(started_, true)) return false;

    lastStepMs_ = closed;
    lastFrameMs_ = frameMs;
    lastPeriodMs_ = periodMs;
    ++frames_;
    // lastWorkMs reads lastStepMs_, so this must come after the copy above.
    work_.add(lastWorkMs());
    for (int step = 0; step < StepCount; ++step) {
        steps_[step].add(closed[step]);
    }

    // An unknown interval or period, given as 0, never makes a frame slow. With a period of 10 ms,
    // slow starts above 15 ms.
    if (!(periodMs > 0 && frameMs > kSlowPeriods * periodMs)) return false;
    ++slowFrames_;
    // The frame is already counted as slow; only its report is held back.
    if (nowMs - lastSlowReportMs_ < kReportEveryMs) return false;
    lastSlowReportMs_ = nowMs;
    return true;
}

void FrameProfile::addGpuMs(double ms) {
    if (ms < 0) return;
    gpuLastMs_ = ms;
    gpu_.add(ms);
    ++gpuFrames_;
}

double FrameProfile::lastWorkMs() const {
    // Sums everything before Wait, so Wait has to stay the last step in the enum.
    return std::accumulate(lastStepMs_.begin(), lastStepMs_.begin() + Wait, 0.0);
}

// The costly steps by name, dearest first, and the rest in one sum.
std::string FrameProfile::workBreakdown() const {
    std::vector<Step> named;
    double otherMs = 0;
    for (int step = 0; step < Wait; ++step) {
        if (lastStepMs_[step] >= kMinNamedStepMs) {
            named.push_back(Step(step));
        } else {
            otherMs += lastStepMs_[step];
        }
    }
    // Stable, so equal steps keep their order within the frame.
    std::ranges::stable_sort(named, std::greater(), [&](Step step) { return lastStepMs_[step]; });

    std::string text;
    const auto append = [&](const char* name, double ms) {
        text += mrd::format("%s%s %.1f", text.empty() ? "" : ", ", name, ms);
    };
    for (const Step step : named) {
        append(stepName(step), lastStepMs_[step]);
    }
    // A small rest is left out unless nothing was named, so the text is never empty: "render 6.2,
    // update 1.1, other 0.3".
    if (otherMs > kMinOtherMs || named.empty()) append("other", otherMs);
    return text;
}

std::string FrameProfile::slowFrameText() const {
    const double periods = lastPeriodMs_ > 0 ? std::round(lastFrameMs_ / lastPeriodMs_) : 0;
    // An interval of 30 ms at a 10 ms period is 3 periods, so 2 were skipped. At least one is
    // reported, even with the period unknown.
    const double skipped = std::max(periods - 1, 1.0);
    std::string text = mrd::format(
        "display skipped %.0f %s (%.1f ms): %.1f ms of work (%s), %.1f ms waiting in xrWaitFrame",
        skipped, skipped > 1 ? "periods" : "period", lastFrameMs_, lastWorkMs(),
        workBreakdown().c_str(), lastStepMs_[Wait]);
    if (gpuFrames_ > 0)
        text += mrd::format("; GPU %.1f ms for the newest finished frame", gpuLastMs_);
    return text;
}

std::string FrameProfile::toJson() const {
    JsonObject steps;
    for (int step = 0; step < StepCount; ++step) {
        steps.add(stepName(Step(step)), "{" + steps_[step].members(frames_) + "}");
    }
    JsonObject json;
    json.add("frames", std::to_string(frames_))
        .add("slowFrames", std::to_string(slowFrames_))
        .add("workMs", "{" + work_.members(frames_) + "}")
        .add("stepsMs", steps.text());
    if (gpuFrames_ > 0) {
        json.add("gpuMs", R"({"frames":)" + std::to_string(gpuFrames_) + "," +
                              gpu_.members(gpuFrames_) + "}");
    }
    return json.text();
}

} // namespace quest
