/*
 * Empties the OpenXR event queue and turns session state changes into beginning, ending or
 * quitting. pollEvents hands each event to handleEvent, which passes state changes on to
 * changeSessionState. The quit flag is only ever raised here, so a caller's earlier true survives.
 * requestBoundary runs apart from the queue, once per completed frame, and acts on the visibility
 * that the events last reported.
 */
#include "app/XrApp.h"

#include <chrono>
#include <cstring>

#include "base/Log.h"

namespace quest {
namespace {

using namespace std::chrono_literals;

constexpr auto kBoundaryRetryWhenBusy = 500ms;
constexpr auto kBoundaryRetryAfterFailure = 5s;

// Copies the bytes instead of casting the reference, as the buffer is a different type. The caller
// must have matched event.type to Event first.
template <class Event>
Event eventAs(const XrEventDataBuffer& buffer) {
    Event event;
    std::memcpy(&event, &buffer, sizeof event);
    return event;
}

} // namespace

void XrApp::pollEvents(bool& quit) {
    // Quitting doesn't skip the queue: the events already waiting are still handled.
    if (gpu_.failed || xr_.lost || bench_.phase == BenchPhase::Done) quit = true;
    // Two ways out: an empty queue returns and leaves quit alone, while a failed poll or a pending
    // instance loss breaks out to the line that raises it.
    for (;;) {
        // Made anew each round, because xrPollEvent overwrites the type and expects it to be set
        // again.
        XrEventDataBuffer event{.type = XR_TYPE_EVENT_DATA_BUFFER};
        const XrResult result = xrPollEvent(xr_.instance.get(), &event);
        if (result == XR_EVENT_UNAVAILABLE) return;
        if (!checkXr(result, "xrPollEvent")) break;
        if (event.type == XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING) {
            mrd::logWarning("OpenXR instance loss pending");
            break;
        }
        handleEvent(event, quit);
    }
    quit = true;
}

void XrApp::handleEvent(const XrEventDataBuffer& event, bool& quit) {
    if (event.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED) {
        changeSessionState(eventAs<XrEventDataSessionStateChanged>(event).state, quit);
    } else if (event.type == XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING) {
        mrd::logInfo("Reference space %d is changing (recentre or new boundary)",
                     eventAs<XrEventDataReferenceSpaceChangePending>(event).referenceSpaceType);
    } else if (event.type == XR_TYPE_EVENT_DATA_EVENTS_LOST) {
        mrd::logWarning("%u OpenXR events lost",
                        eventAs<XrEventDataEventsLost>(event).lostEventCount);
    } else if (event.type == XR_TYPE_EVENT_DATA_PERF_SETTINGS_EXT) {
        const auto change = eventAs<XrEventDataPerfSettingsEXT>(event);
        mrd::logWarning("Performance notification: domain %d, subdomain %d, level %d -> %d",
                        change.domain, change.subDomain, change.fromLevel, change.toLevel);
    } else if (event.type == XR_TYPE_EVENT_DATA_DISPLAY_REFRESH_RATE_CHANGED_FB) {
        const auto change = eventAs<XrEventDataDisplayRefreshRateChangedFB>(event);
        mrd::logInfo("Refresh rate %g -> %g Hz", change.fromDisplayRefreshRate,
                     change.toDisplayRefreshRate);
    } else if (event.type == boundary::kChangedEventType) {
        using enum boundary::Visibility;
        const boundary::Visibility visibility = eventAs<boundary::ChangedEvent>(event).visibility;
        mrd::logInfo("Boundary %s",
                     visibility == Hidden ? "hidden (passthrough is showing)" : "shown");
        // Unknown lasts until requestBoundary first runs, and until then events are logged but not
        // stored. After that, Hidden is what makes requestBoundary ask.
        if (xr_.boundaryVisibility != Unknown) xr_.boundaryVisibility = visibility;
    }
}

void XrApp::changeSessionState(XrSessionState state, bool& quit) {
    mrd::logInfo("Session %s -> %s", sessionStateName(xr_.state), sessionStateName(state));
    // Taken before the new state is stored, so that the comparison below sees both sides of the
    // change.
    const bool wasFocused = xr_.focused();
    xr_.state = state;
    if (xr_.focused() != wasFocused) {
        timing_.restart = true;
        noteEvent(wasFocused ? "focus lost" : "focus");
    }
    pauseAudioWhileHidden();

    // The runtime dictates the moments: a session may be begun at READY and ended at STOPPING. One
    // that can't begin ends the app.
    if (state == XR_SESSION_STATE_READY) {
        if (!beginSession()) quit = true;
    } else if (state == XR_SESSION_STATE_STOPPING) {
        endSession();
    } else if (state == XR_SESSION_STATE_LOSS_PENDING || state == XR_SESSION_STATE_EXITING) {
        quit = true;
    }
}

bool XrApp::beginSession() {
    const XrSessionBeginInfo info{.type = XR_TYPE_SESSION_BEGIN_INFO,
                                  .primaryViewConfigurationType = kStereo};
    if (!checkXr(xrBeginSession(xr_.session.get(), &info), "xrBeginSession")) return false;
    xr_.running = true;
    frame_.displayTime = 0; // one from before a stop is too old to locate anything at
    timing_.restart = true;
    // Counts the meter's interval from here, so that the first write isn't due at once.
    timing_.lastMeterWrite = mrd::Clock::now();
    applyPerformanceSettings();
    return true;
}

void XrApp::endSession() {
    checkXr(xrEndSession(xr_.session.get()), "xrEndSession");
    xr_.running = false;
    // A frame waited for before the stop must not be begun in the next run of the session, where
    // frame() would take it as a finished wait.
    frame_.waited.reset();
    timing_.lastProfiledTime = 0;
    writeFrameMeter();
}

// The boundary stays visible: the user can't see the room in a scene.
void XrApp::requestBoundary() {
    using enum boundary::Visibility;
    if (!xr_.has.boundaryVisibility) return;
    // Starts from the assumption that the boundary shows, so nothing is asked until an event
    // reports it hidden.
    if (xr_.boundaryVisibility == Unknown) xr_.boundaryVisibility = Shown;
    if (xr_.boundaryVisibility == Shown || mrd::Clock::now() < xr_.boundaryRetry) return;

    const XrResult result = xr_.call.requestBoundaryVisibility(xr_.session.get(), Shown);
    // Noted as shown at once, without waiting for the event; otherwise each following frame would
    // ask again. A refusal at time 0 holds the next request back until 0.5 s, any other failure
    // until 5 s.
    if (result == XR_SUCCESS) {
        xr_.boundaryVisibility = Shown;
        mrd::logInfo("Asked to show the boundary");
    } else if (result == boundary::kNotAllowedNow) {
        xr_.boundaryRetry = mrd::Clock::now() + kBoundaryRetryWhenBusy;
    } else {
        mrd::logWarning("xrRequestBoundaryVisibilityMETA failed (%d)", result);
        xr_.boundaryRetry = mrd::Clock::now() + kBoundaryRetryAfterFailure;
    }
}

} // namespace quest
