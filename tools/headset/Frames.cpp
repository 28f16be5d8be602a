// The frame calls. A frame's layers are checked and described to the driver, which composites
// them only when somebody wants to look.

#include <algorithm>
#include <cmath>
#include <span>
#include <thread>
#include <utility>

#include "headset/Functions.h"

namespace headset {
namespace {

// A compositor takes the frame that it shows at its latch, this long before the display time:
// it then has that long to warp the layers to the head's newest pose and compose them before
// the display scans out. Real compositors latch two to four milliseconds ahead.
constexpr XrDuration kLatchLead = 3'000'000;
// With scripted display times the clock doesn't set them, so a wait blocks no longer than this,
// to let the GPU's work go on as it does behind a compositor.
constexpr XrDuration kLongestScriptedRest = 12'000'000;

/// The headset's clock now, as a display time: wall time, the driver's pauses left out, the
/// runtime's calls and their waits for the application's GPU work counted, as a compositor's is.
XrTime clockNow(const Session& session) {
    return *session.clockStart + runtime().clockNanoseconds();
}

XrDuration clockAt(const Session& session, XrTime time) {
    return time - *session.clockStart;
}

// A compositor paces the frames by its clock: a wait returns two refreshes before the display
// time that it predicts, blocking until then, and one that comes after that moment gets the first
// refresh that it can still make. An application that keeps up is thus given exactly the pace's
// display times, whatever the machine's load; only a frame that really was late moves them.
XrResult xrWaitFrame(XrSession handle, const XrFrameWaitInfo* info, XrFrameState* state) {
    Session& session = runningSession(handle);
    if (info) given(info, XR_TYPE_FRAME_WAIT_INFO);
    given(state, XR_TYPE_FRAME_STATE);
    require(!session.frameWaited, XR_ERROR_CALL_ORDER_INVALID,
            "the frame before was not begun, so this would block for ever");
    session.frameWaited = true;

    const XrDuration period = device().period();
    const double periods = device().periodsPerFrame + std::exchange(device().stalledPeriods, 0);
    XrTime due = session.predictedTime + std::llround(periods * double(period));
    const XrDuration lead = 2 * period;
    if (!session.clockStart) session.clockStart = due - lead - runtime().clockNanoseconds();
    if (const XrDuration behind = clockNow(session) - (due - lead);
        behind > 0 && !device().scriptedTimes) {
        // The first wait of a run of the session sets the pace; time spent stopped is no fault.
        if (session.paced) {
            // Since the frame before started: a stall of the machine's then holds this wait up.
            session.compositor->missed("wait", session.frames, due, session.frameStarted,
                                       runtime().clockNanoseconds(), behind);
        }
        due += (behind + period - 1) / period * period;
    }
    // Blocking for real lets the work that the application left to the GPU go on meanwhile. The
    // driver pauses only between turns of the main loop, never in here, so the clock runs on
    // with the wall clock throughout.
    XrDuration block = due - lead - clockNow(session);
    if (device().scriptedTimes) block = std::min(block, kLongestScriptedRest);
    if (block > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(block));
    // The frame is under way from the moment that its wait was due to return: a stall that held
    // the wake-up back lies within the frame, where the probe's account of it is looked for. A
    // sleep may also end a little sooner than asked.
    session.frameStarted = std::min(runtime().clockNanoseconds(), clockAt(session, due - lead));
    session.paced = true;
    session.predictedTime = due;

    const bool visible =
        session.state == XR_SESSION_STATE_VISIBLE || session.state == XR_SESSION_STATE_FOCUSED;
    const bool withheld = visible && device().withheldFrames > 0;
    if (withheld) --device().withheldFrames;
    session.renderWithheld = !visible || withheld;
    state->predictedDisplayPeriod = period;
    state->predictedDisplayTime = session.predictedTime;
    state->shouldRender = !session.renderWithheld;
    return XR_SUCCESS;
}

XrResult xrBeginFrame(XrSession handle, const XrFrameBeginInfo* info) {
    Session& session = runningSession(handle);
    if (info) given(info, XR_TYPE_FRAME_BEGIN_INFO);
    require(session.frameWaited, XR_ERROR_CALL_ORDER_INVALID, "no frame was waited for");
    session.frameWaited = false;
    session.lastBegunTime = session.predictedTime;
    return std::exchange(session.begunFrame, session.predictedTime) ? XR_FRAME_DISCARDED
                                                                    : XR_SUCCESS;
}

Record describeImage(const XrSwapchainSubImage& image) {
    const Swapchain& swapchain = live<Swapchain>(image.swapchain);
    require(swapchain.released > 0, XR_ERROR_LAYER_INVALID, "a swapchain has no released image");
    require(image.imageArrayIndex < swapchain.info.arraySize, XR_ERROR_VALIDATION_FAILURE,
            "an array index lies beyond the swapchain");
    const auto& [offset, extent] = image.imageRect;
    require(offset.x >= 0 && offset.y >= 0 && extent.width > 0 && extent.height > 0 &&
                int64_t(offset.x) + extent.width <= swapchain.info.width &&
                int64_t(offset.y) + extent.height <= swapchain.info.height,
            XR_ERROR_SWAPCHAIN_RECT_INVALID, "an image rectangle is empty or leaves its image");
    return Record()
        .add("swapchain", swapchain.describe())
        .add("index", image.imageArrayIndex)
        .add("rect", std::vector{offset.x, offset.y, extent.width, extent.height});
}

/// A layer's pose in the stage at a display time. Layers fixed to an untracked head go with the
/// head's last pose.
mrd::Pose placeInStage(XrSpace space, const XrPosef& pose, XrTime time) {
    const Location where = live<Space>(space).locate(time);
    return compose(where.isValid() ? where.pose : device().headAt(time), validPose(pose));
}

bool isNear(const mrd::Pose& a, const mrd::Pose& b) {
    constexpr float kMetres = 1e-4f, kCosine = 1 - 1e-6f;
    const mrd::Quat& p = a.orientation;
    const mrd::Quat& q = b.orientation;
    return length(a.position - b.position) < kMetres &&
           std::abs(p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w) > kCosine;
}

/// A projection must show the eyes where xrLocateViews put them for the frame's display time. A
/// runtime would show any other without a word, so this is reported and the frame goes on.
void checkLocated(const Session& session, const std::array<mrd::Pose, kSides>& shown, XrTime time) {
    const auto shows = [&](const Session::LocatedViews& located) {
        return isNear(located.eyes[0], shown[0]) && isNear(located.eyes[1], shown[1]);
    };
    const auto& all = session.locatedViews;
    if (std::ranges::any_of(all,
                            [&](const auto& each) { return each.time == time && shows(each); })) {
        return;
    }
    const auto other = std::ranges::find_if(all, shows);
    const std::string text =
        other == all.end()
            ? std::string(
                  "a projection's views are not where xrLocateViews put the eyes in this "
                  "frame")
            : mrd::format(
                  "a projection's views were located for time %lld, not for the frame's "
                  "display time",
                  static_cast<long long>(other->time));
    runtime().report("finding", Record().add("text", "xrEndFrame: " + text));
}

std::vector<float> angles(const XrFovf& fov) {
    return {fov.angleLeft, fov.angleRight, fov.angleUp, fov.angleDown};
}

Record describeProjection(const XrCompositionLayerProjection& layer, const Session& session,
                          XrTime time) {
    require(layer.viewCount == kSides, XR_ERROR_VALIDATION_FAILURE, "a projection needs two views");
    std::vector<Record> views;
    std::array<mrd::Pose, kSides> shown;
    for (const auto& view : std::span(&given(layer.views), kSides)) {
        const XrFovf& fov = given(&view, XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW).fov;
        require(fov.angleLeft < fov.angleRight && fov.angleDown < fov.angleUp &&
                    std::ranges::all_of(angles(fov),
                                        [](float angle) { return std::abs(angle) < mrd::kPi / 2; }),
                XR_ERROR_VALIDATION_FAILURE, "a field of view is empty or too wide");
        shown[views.size()] = placeInStage(layer.space, view.pose, time);
        live<Swapchain>(view.subImage.swapchain).projected = true;
        views.push_back(
            describeImage(view.subImage).add("pose", shown[views.size()]).add("fov", angles(fov)));
    }
    checkLocated(session, shown, time);
    return Record().add("views", views);
}

Record describeQuad(const XrCompositionLayerQuad& layer, XrTime time) {
    const auto [width, height] = layer.size;
    require(std::isfinite(width) && std::isfinite(height) && width >= 0 && height >= 0,
            XR_ERROR_VALIDATION_FAILURE, "a quad's size is negative or not finite");
    return describeImage(layer.subImage)
        .add("pose", placeInStage(layer.space, layer.pose, time))
        .add("size", std::vector{width, height})
        .add("eyes", layer.eyeVisibility)
        .add("head_locked", live<Space>(layer.space).reference == XR_REFERENCE_SPACE_TYPE_VIEW);
}

Record describeLayer(const XrCompositionLayerBaseHeader* layer, const Session& session,
                     XrTime time) {
    require(layer, XR_ERROR_LAYER_INVALID, "a layer is null");
    const bool isQuad = layer->type == XR_TYPE_COMPOSITION_LAYER_QUAD;
    require(isQuad || layer->type == XR_TYPE_COMPOSITION_LAYER_PROJECTION, XR_ERROR_LAYER_INVALID,
            "a layer is neither a projection nor a quad");
    Record record =
        isQuad ? describeQuad(*reinterpret_cast<const XrCompositionLayerQuad*>(layer), time)
               : describeProjection(*reinterpret_cast<const XrCompositionLayerProjection*>(layer),
                                    session, time);
    return record.add("flags", layer->layerFlags);
}

XrResult xrEndFrame(XrSession handle, const XrFrameEndInfo* info) {
    Session& session = runningSession(handle);
    given(info, XR_TYPE_FRAME_END_INFO);
    require(session.begunFrame.has_value(), XR_ERROR_CALL_ORDER_INVALID, "no frame was begun");
    require(info->displayTime == *session.begunFrame, XR_ERROR_TIME_INVALID,
            "the display time is not the predicted one");
    require(contains(device().blendModes, info->environmentBlendMode),
            XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED, "the blend mode is not offered");
    require(info->layerCount <= XR_MIN_COMPOSITION_LAYERS_SUPPORTED, XR_ERROR_LAYER_LIMIT_EXCEEDED,
            "there are more layers than the system's maximum");
    if (session.renderWithheld && info->layerCount > 0) {
        // A runtime drops them without a word, after the application spent a frame on them.
        runtime().report("finding", Record().add("text",
                                                 "xrEndFrame: a frame that should not be "
                                                 "rendered has layers"));
    }

    const XrTime time = info->displayTime;
    std::vector<Record> layers, eyes;
    for (uint32_t i = 0; i < info->layerCount; ++i) {
        layers.push_back(describeLayer((&given(info->layers))[i], session, time));
    }
    for (int side = 0; side < kSides; ++side) {
        eyes.push_back(
            Record().add("pose", device().eye(side, time)).add("fov", angles(device().fov[side])));
    }
    std::vector<Record> aims;
    for (const auto& [side, pose] : std::exchange(session.locatedAims, {})) {
        aims.push_back(Record().add("side", side).add("pose", pose));
    }
    session.lastFrame = Record()
                            .add("time", info->displayTime)
                            .add("eyes", eyes)
                            .add("aims", aims)
                            .add("layers", layers);
    session.begunFrame.reset();
    session.locatedViews.clear();
    session.synchronized = true;
    // The frame misses its refresh when it comes after the latch, or when its drawing is not done
    // by then, which the compositor judges as the GPU goes on.
    std::optional<XrDuration> latch;
    if (!device().scriptedTimes) latch = clockAt(session, time - kLatchLead);
    if (const XrDuration ended = runtime().clockNanoseconds(); latch && ended > *latch) {
        session.compositor->missed("end", session.frames, time, session.frameStarted, ended,
                                   ended - *latch);
    }
    session.compositor->judge(session.frames, time, session.frameStarted, latch);
    ++session.frames;
    return XR_SUCCESS;
}

} // namespace

Functions frameFunctions() {
    return {HEADSET_OFFER(xrWaitFrame), HEADSET_OFFER(xrBeginFrame), HEADSET_OFFER(xrEndFrame)};
}

} // namespace headset
