/*
 * Runs one pass of the frame loop: input and finished loads, the runtime's wait, then begin,
 * update, draw and end. frame_.waited carries the runtime's prediction from waitFrame to
 * beginFrame, which turns it into the displayTime and dt that update and endFrame use. Once a
 * frame has begun, endFrame submits it even if there is nothing to draw, as OpenXR expects. Along
 * the way the steps are marked for the profile.
 */
#include "app/XrApp.h"

#include <algorithm>
#include <utility>

#include "base/Log.h"

namespace quest {
namespace {

constexpr double kMeterWriteSeconds = 10;

// A stall must not fling the user across the scene.
constexpr double kMaxFrameSeconds = 0.1;

} // namespace

bool XrApp::frame() {
    // A frame whose begin failed has had its input and its wait.
    if (!frame_.waited) {
        // Applied while no frame is begun: the last one has been ended and the next isn't waited
        // for yet.
        if (std::exchange(quality_.changePending, false)) applyQualityLevel(true);
        syncInput();
        if (input_.menuPressed) onMenuKey();
        pointAtMenu();
        markStep(FrameProfile::Input);

        takeFinishedWork();
        markStep(FrameProfile::Loads);

        if (!waitFrame()) return false;
    }
    // Both this and msUntilDisplay read frame_.waited, which beginFrame empties.
    const bool shouldRender = frame_.waited->shouldRender;
    const bool meterDue = mrd::secondsSince(timing_.lastMeterWrite) >= kMeterWriteSeconds;
    const double leadMs = meterDue ? msUntilDisplay() : -1;

    if (!beginFrame()) return false;
    markStep(FrameProfile::Begin);

    update();
    markStep(FrameProfile::Update);
    // Only the headset edition works in these two; the reports of both list the same steps.
    markStep(FrameProfile::Capture);
    markStep(FrameProfile::Coverage);

    endFrame(shouldRender);
    requestBoundary();
    markStep(FrameProfile::End);

    if (meterDue) writeFrameMeter();
    if (leadMs >= 0) mrd::logInfo("Predicted display time is %.1f ms after xrWaitFrame", leadMs);
    return true;
}

void XrApp::takeFinishedWork() {
    pollLocalScene();
    pollScanJobs();
    pollLookfarScene();
    stepBench();
}

bool XrApp::waitFrame() {
    const XrFrameWaitInfo info{.type = XR_TYPE_FRAME_WAIT_INFO};
    XrFrameState state{.type = XR_TYPE_FRAME_STATE};
    if (!checkXr(xrWaitFrame(xr_.session.get(), &info, &state), "xrWaitFrame")) return false;
    // Keeps the wait on record. If beginFrame fails, the next call of frame() finds it and goes
    // straight to another begin, without a second xrWaitFrame.
    frame_.waited = state;
    profileFrame(state.predictedDisplayTime);
    return true;
}

double XrApp::msUntilDisplay() const {
    const XrTime now = runtimeTimeNow();
    // A clock reading of 0 counts as no reading. The resulting -1 is negative like a display time
    // already past, and frame() logs neither.
    return now == 0 ? -1 : displayMilliseconds(frame_.waited->predictedDisplayTime - now);
}

bool XrApp::beginFrame() {
    const XrFrameBeginInfo info{.type = XR_TYPE_FRAME_BEGIN_INFO};
    if (!checkXr(xrBeginFrame(xr_.session.get(), &info), "xrBeginFrame")) return false;
    frame_.displayTime = frame_.waited->predictedDisplayTime;
    frame_.waited.reset();
    // The time since the last frame began, capped: a stall of 0.25 s counts as 0.1 s. The first
    // frame has no predecessor and gets 0.
    frame_.dt =
        frame_.start ? float(std::min(mrd::secondsSince(*frame_.start), kMaxFrameSeconds)) : 0;
    frame_.start = mrd::Clock::now();
    return true;
}

void XrApp::update() {
    // The predicted display time, so that poses are located for the moment the picture is seen.
    const XrTime time = frame_.displayTime;
    const float dt = frame_.dt;
    placeMenu();
    updateHome(time, dt);
    updateLocomotion(time, dt);
    updateHotspots(time);
    updateAudio(time, dt);
    benchTurn(time, dt);
    updateMenu();
}

void XrApp::endFrame(bool shouldRender) {
    // The layer list holds pointers to these locals, and projection points into views, which
    // renderProjection fills in later. They must stay alive until xrEndFrame.
    ProjectionViews views{};
    const XrCompositionLayerProjection projection{
        .type = XR_TYPE_COMPOSITION_LAYER_PROJECTION,
        .space = xr_.appSpace.get(),
        .viewCount = kEyeCount,
        .views = views.data(),
    };
    frame_.layers.clear();

    const std::optional<Content> content = shouldRender ? projectionContent() : std::nullopt;
    // The projection goes in first because layers are composited in list order, which puts the
    // panels on top of it.
    if (content && renderProjection(frame_.displayTime, views, *content)) {
        frame_.layers.push_back(reinterpret_cast<const XrCompositionLayerBaseHeader*>(&projection));
        sampleFrameTiming(frame_.displayTime);
    } else {
        // Or the time spent without a projection layer would count as one huge frame.
        timing_.restart = true;
    }
    if (shouldRender) {
        markStep(FrameProfile::Render);
        addPanelLayers();
        markStep(FrameProfile::Card);
    }

    const XrFrameEndInfo info{
        .type = XR_TYPE_FRAME_END_INFO,
        .displayTime = frame_.displayTime,
        .environmentBlendMode = xr_.blendMode,
        .layerCount = uint32_t(frame_.layers.size()),
        .layers = frame_.layers.data(),
    };
    checkXr(xrEndFrame(xr_.session.get(), &info), "xrEndFrame");
}

// An open scene wins over the home space. Grey is the last resort when there is no scene renderer,
// and needs eye images that accept transfer writes.
std::optional<XrApp::Content> XrApp::projectionContent() const {
    if (scene_.shown) return Content::Scene;
    if (homeShown()) return Content::Home;
    if (!renderers_.scene && eyes_.format.transferWrites) return Content::Grey;
    return std::nullopt;
}

std::optional<mrd::Pose> XrApp::locateHead(XrTime time) const {
    return locateSpace(xr_.viewSpace.get(), xr_.appSpace.get(), time);
}

} // namespace quest
