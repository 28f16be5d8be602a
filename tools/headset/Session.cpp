// The session, its states and the event queue.

#include <utility>

#include "headset/Functions.h"

namespace headset {
namespace {

/// The next state on the legal way from the session's state to `goal`; its own where it must wait.
XrSessionState nextState(const Session& session, XrSessionState goal) {
    // A loss skips the legal way: it is reached in one step from wherever the session is.
    if (goal == XR_SESSION_STATE_LOSS_PENDING) return goal;
    const bool stop = goal == XR_SESSION_STATE_IDLE || goal == XR_SESSION_STATE_EXITING;
    // Each call gives a single step. From FOCUSED to EXITING the session passes VISIBLE,
    // SYNCHRONIZED and STOPPING, waits there for xrEndSession, and then goes through IDLE to
    // EXITING.
    switch (session.state) {
        case XR_SESSION_STATE_UNKNOWN: return XR_SESSION_STATE_IDLE;
        case XR_SESSION_STATE_IDLE: return stop ? goal : XR_SESSION_STATE_READY;
        case XR_SESSION_STATE_READY:
            // READY is left only after xrBeginSession. On the way to being shown, `synchronized`
            // must be set too; on the way out a begun session is enough, so that it can reach
            // STOPPING and be ended.
            if (!session.running || !(session.synchronized || stop)) break;
            return XR_SESSION_STATE_SYNCHRONIZED;
        case XR_SESSION_STATE_SYNCHRONIZED:
            if (goal == session.state) break;
            return stop ? XR_SESSION_STATE_STOPPING : XR_SESSION_STATE_VISIBLE;
        case XR_SESSION_STATE_VISIBLE:
            if (goal == session.state || goal == XR_SESSION_STATE_FOCUSED) return goal;
            return XR_SESSION_STATE_SYNCHRONIZED;
        case XR_SESSION_STATE_FOCUSED:
            return goal == session.state ? goal : XR_SESSION_STATE_VISIBLE;
        case XR_SESSION_STATE_STOPPING:
            // xrEndSession clears `running`, and until it does the session stays here, whatever
            // the goal short of a loss.
            return session.running ? session.state : XR_SESSION_STATE_IDLE;
        default: break;
    }
    return session.state;
}

/// True when an event is waiting, which may be the session's next change of state.
bool haveEvent() {
    Session* session = runtime().only<Session>();
    // The session moves only when the queue is empty, so the application reads one change before
    // the next is made. A state equal to the present one means that the session must wait, and
    // posts nothing.
    if (device().events.empty() && session) {
        if (const auto state = nextState(*session, device().goal); state != session->state) {
            session->state = state;
            device().post(
                XrEventDataSessionStateChanged{.type = XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED,
                                               .session = reinterpret_cast<XrSession>(session->id),
                                               .state = state,
                                               .time = session->predictedTime});
        }
    }
    return !device().events.empty();
}

// An application drains the queue once in each turn of its main loop, whether or not it draws a
// frame in that turn. That makes this the place to wait for the driver.
XrResult xrPollEvent(XrInstance handle, XrEventDataBuffer* event) {
    Instance& instance = live<Instance>(handle);
    given(event, XR_TYPE_EVENT_DATA_BUFFER);
    // The first poll of a turn that finds nothing pauses for the driver, which may bring events or
    // a new goal, so the queue is looked at again below. The flag stays set while those events are
    // drained: the poll after the last one doesn't pause again, but clears the flag and ends the
    // turn. While events are waiting, the exchange isn't reached and the flag stays as it was.
    if (!haveEvent() && !std::exchange(instance.pausedThisTurn, true)) runtime().pause(true);
    if (!haveEvent()) {
        instance.pausedThisTurn = false;
        return XR_EVENT_UNAVAILABLE;
    }
    *event = device().events.front();
    device().events.pop_front();
    return XR_SUCCESS;
}

XrResult xrCreateSession(XrInstance instanceHandle, const XrSessionCreateInfo* info,
                         XrSession* handle) {
    const Instance& instance = live<Instance>(instanceHandle);
    requireSystem(given(info, XR_TYPE_SESSION_CREATE_INFO).systemId);
    require(!runtime().only<Session>(), XR_ERROR_LIMIT_REACHED, "a session exists already");
    require(instance.requirementsRead, XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING,
            "the graphics requirements were not read");
    const auto* binding =
        findChained<XrGraphicsBindingVulkan2KHR>(info, XR_TYPE_GRAPHICS_BINDING_VULKAN2_KHR);
    // The device must come from the same physical device that the instance holds; a binding to
    // another is refused even if it is complete.
    require(binding && binding->instance && binding->device &&
                binding->physicalDevice == instance.physicalDevice,
            XR_ERROR_GRAPHICS_DEVICE_INVALID, "the Vulkan binding is missing or incomplete");

    auto session = std::make_unique<Session>();
    session->gpu = {.physicalDevice = binding->physicalDevice,
                    .device = binding->device,
                    .queueFamily = binding->queueFamilyIndex};
    // The queue has to be filled in before the compositor is made, since that is given the whole
    // of `gpu`.
    vkGetDeviceQueue(binding->device, binding->queueFamilyIndex, binding->queueIndex,
                     &session->gpu.queue);
    session->compositor = std::make_unique<Compositor>(session->gpu);
    given(handle) = runtime().add(std::move(session), instance.id);
    return XR_SUCCESS;
}

XrResult xrBeginSession(XrSession handle, const XrSessionBeginInfo* info) {
    Session& session = live<Session>(handle);
    requireStereo(given(info, XR_TYPE_SESSION_BEGIN_INFO).primaryViewConfigurationType);
    require(!session.running, XR_ERROR_SESSION_RUNNING, "the session is running");
    require(session.state == XR_SESSION_STATE_READY, XR_ERROR_SESSION_NOT_READY,
            "the session is not READY");
    // The state stays READY here. This flag is what lets a later xrPollEvent move it on, through
    // nextState.
    session.running = true;
    return XR_SUCCESS;
}

XrResult xrEndSession(XrSession handle) {
    Session& session = runningSession(handle);
    require(session.state == XR_SESSION_STATE_STOPPING, XR_ERROR_SESSION_NOT_STOPPING,
            "the session is not STOPPING");
    // What belonged to this run is cleared, as the same session can become READY and be begun
    // again. A `synchronized` left set would let it leave READY as soon as it was begun. Clearing
    // `running` also frees it from STOPPING at a later poll.
    session.running = session.synchronized = session.frameWaited = false;
    session.begunFrame.reset();
    session.lastFrame.reset();
    session.locatedViews.clear();
    session.paced = session.renderWithheld = false;
    return XR_SUCCESS;
}

XrResult xrRequestExitSession(XrSession handle) {
    runningSession(handle);
    // Only the goal changes. The application still has to poll its way to STOPPING and call
    // xrEndSession before it sees EXITING.
    device().goal = XR_SESSION_STATE_EXITING;
    return XR_SUCCESS;
}

} // namespace

// xrDestroySession is the shared destroyHandle, which asks only that the handle is alive: a
// session can be destroyed in any state, running or not, and its children go with it.
Functions sessionFunctions() {
    return {
        HEADSET_OFFER(xrPollEvent),          HEADSET_OFFER(xrCreateSession),
        HEADSET_OFFER(xrBeginSession),       HEADSET_OFFER(xrEndSession),
        HEADSET_OFFER(xrRequestExitSession), offer<"xrDestroySession", destroyHandle<Session>>()};
}

} // namespace headset
