/*
 * Gathers frame timing: markStep and profileFrame follow the steps of the app's own work, while
 * sampleFrameTiming takes the intervals between display times and feeds the meter, the timeline
 * and the quality governor. noteEvent adds marks to the same timeline, and writeFrameMeter puts
 * the figures into one JSON report.
 */
#include "app/XrApp.h"

#include <chrono>
#include <utility>

#include "base/Files.h"
#include "base/Log.h"
#include "measure/DisplaySlots.h"
#include "measure/JsonText.h"

namespace quest {
namespace {

double steadyMs() {
    return mrd::toMilliseconds(mrd::Clock::now().time_since_epoch());
}

int64_t unixMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

void XrApp::markStep(FrameProfile::Step step) {
    timing_.profile.mark(step, steadyMs());
}

void XrApp::profileFrame(XrTime displayTime) {
    // Stores 0 while unfocused, so the first frame after that has no interval instead of one as
    // long as the pause.
    const XrTime previous =
        std::exchange(timing_.lastProfiledTime, xr_.focused() ? displayTime : 0);
    const double intervalMs =
        xr_.focused() && previous != 0 ? displayMilliseconds(displayTime - previous) : 0;
    // The last argument is one refresh period in milliseconds, about 13.9 at 72 Hz.
    if (timing_.profile.endFrame(steadyMs(), intervalMs,
                                 1000 / refreshOrFallback(timing_.refreshHz))) {
        mrd::logWarning("Slow frame: %s", timing_.profile.slowFrameText().c_str());
    }
    // Marks noted before a time was known take this frame's.
    for (std::string& text : std::exchange(timing_.earlyMarks, {})) {
        timing_.timeline.addMark(displayTime, std::move(text));
    }
}

void XrApp::sampleFrameTiming(XrTime displayTime) {
    timing_.refreshHz = readRefreshRate();
    // Updated even for frames that are skipped, so the next interval starts at the frame just
    // before it.
    const XrTime previous = std::exchange(timing_.lastSampledTime, displayTime);
    if (!xr_.focused() || timing_.restart) {
        // Stays set while unfocused, so the first focused frame is skipped as well and measuring
        // begins with the second.
        timing_.restart = !xr_.focused();
        quality_.governor.reset();
        return;
    }

    const double ms = displayMilliseconds(displayTime - previous);
    const double hz = timing_.refreshHz;
    timing_.meter.addFrame(ms, hz);
    timing_.timeline.addFrame(displayTime, ms, hz);
    // Credited before the governor runs, as the interval belongs to the level that update may now
    // change.
    quality_.msAtLevel[quality_.governor.level()] += ms;
    if (bench_.phase == BenchPhase::Measuring) benchSampleFrame(ms);
    if (config_.adaptive && quality_.governor.update(ms, hz)) quality_.changePending = true;
}

XrTime XrApp::runtimeTimeNow() const {
    return xr_.has.timeConversion ? host_.clock.now(xr_.instance.get(), xr_.call.convertTime) : 0;
}

XrTime XrApp::displayTimeNow() const {
    const XrTime now = runtimeTimeNow();
    // May still be 0 before a frame has a display time; noteEvent then holds the mark back.
    return now != 0 ? now : frame_.displayTime;
}

void XrApp::noteEvent(std::string text) {
    if (const XrTime now = displayTimeNow(); now != 0) {
        timing_.timeline.addMark(now, std::move(text));
    } else {
        timing_.earlyMarks.push_back(std::move(text));
    }
}

void XrApp::writeFrameMeter() {
    // Set first, so an attempt that writes nothing counts too.
    timing_.lastMeterWrite = mrd::Clock::now();
    if (!xr_.session) return;

    JsonObject viewport;
    viewport.add("width", std::to_string(eyes_.width)).add("height", std::to_string(eyes_.height));
    JsonObject report;
    report.add("runtime", jsonQuote("native-quest"))
        .add("graphicsBackend", jsonQuote("vulkan"))
        .add("sortMode", jsonQuote(sortModeName(config_.sort)))
        .add("refreshRateHz", timing_.refreshHz > 0 ? mrd::format("%g", timing_.refreshHz) : "null")
        .add("eyeViewport", viewport.text())
        .add("splatCount", std::to_string(sceneSplats()))
        .add("meter", timing_.meter.toJson())
        .add("frameCost", timing_.profile.toJson())
        .add("quality", qualityJson())
        .add("timeline", timing_.timeline.toJson(displayTimeNow(), unixMs()));

    const std::string path = dataPath("frame-meter.json");
    mrd::ReplaceFailure failure;
    if (mrd::replaceFile(path, report.text() + "\n", &failure)) return;
    if (failure.step == mrd::ReplaceFailure::Create) {
        mrd::logWarning("Can't write %s: %s", failure.temporary.c_str(), failure.reason.c_str());
    } else {
        mrd::logWarning("Writing %s failed", path.c_str());
    }
}

} // namespace quest
