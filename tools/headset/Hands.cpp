// XR_EXT_hand_tracking, XR_EXT_hand_tracking_data_source and XR_FB_hand_tracking_aim.

#include <span>

#include "headset/Functions.h"

namespace headset {
namespace {

constexpr float kJointRadius = 0.008f;

XrResult xrCreateHandTrackerEXT(XrSession session, const XrHandTrackerCreateInfoEXT* info,
                                XrHandTrackerEXT* handle) {
    given(info, XR_TYPE_HAND_TRACKER_CREATE_INFO_EXT);
    require((info->hand == XR_HAND_LEFT_EXT || info->hand == XR_HAND_RIGHT_EXT) &&
                info->handJointSet == XR_HAND_JOINT_SET_DEFAULT_EXT,
            XR_ERROR_VALIDATION_FAILURE, "the hand or the joint set is unknown");
    auto tracker = std::make_unique<HandTracker>();
    tracker->side = info->hand - XR_HAND_LEFT_EXT;
    if (const auto* sources = findChained<HandSourceInfo>(info, kHandSourceInfoType)) {
        requireExtension(kHandSourceExtension);
        tracker->followsController =
            contains(std::span(sources->requestedDataSources, sources->requestedDataSourceCount),
                     kControllerHandSource);
    }
    given(handle) = runtime().add(std::move(tracker), live<Session>(session).id);
    return XR_SUCCESS;
}

XrResult xrLocateHandJointsEXT(XrHandTrackerEXT tracker, const XrHandJointsLocateInfoEXT* info,
                               XrHandJointLocationsEXT* locations) {
    requireTime(given(info, XR_TYPE_HAND_JOINTS_LOCATE_INFO_EXT).time);
    require(
        given(locations, XR_TYPE_HAND_JOINT_LOCATIONS_EXT).jointCount == XR_HAND_JOINT_COUNT_EXT,
        XR_ERROR_VALIDATION_FAILURE, "the joint count is not the default set's");
    const HandTracker& state = live<HandTracker>(tracker);
    const std::optional<Hand>& hand = device().hands[state.side];
    const XrTime time = info->time;
    checkInputTime("xrLocateHandJointsEXT", time);
    const Session* session = runtime().only<Session>();
    if (session && session->headLocatedFor) {
        checkInputTime("xrLocateSpace of the head for the hands", *session->headLocatedFor);
    }
    const Location base = live<Space>(info->baseSpace).locate(time);
    // Input is withheld from a session without the focus, and with it the hands, unless the
    // runtime is one that goes on reporting them.
    const bool focused = session && session->state == XR_SESSION_STATE_FOCUSED;
    const bool active = hand && base.isValid() && (focused || device().handsUnfocused) &&
                        (state.followsController || !device().controllers[state.side].connected);

    locations->isActive = active;
    XrHandJointLocationEXT* joints = &given(locations->jointLocations);
    for (int i = 0; i < XR_HAND_JOINT_COUNT_EXT; ++i) {
        joints[i] = {};
        if (active) {
            const Location joint = relativeLocation(
                base, Location::of(device().joint(state.side, i, time), hand->jointTracking[i],
                                   device().held(hand->heldJoints[i])));
            joints[i] = {joint.flags, toXr(joint.pose), kJointRadius};
        }
    }

    if (auto* aim =
            findChained<XrHandTrackingAimStateFB>(locations, XR_TYPE_HAND_TRACKING_AIM_STATE_FB)) {
        requireExtension(XR_FB_HAND_TRACKING_AIM_EXTENSION_NAME);
        *aim = {.type = aim->type, .next = aim->next};
        if (!active) return XR_SUCCESS;
        aim->status = hand->aimStatus;
        // An aim that isn't valid is where it was last valid, or zeros; never the true one.
        const mrd::Pose moved = device().controllers[state.side].motion.at(hand->aim, time);
        const Location aimed =
            Location::of(moved, hand->aimValid() ? kFullyTracked : 0, device().held(hand->heldAim));
        aim->aimPose = toXr(relativeLocation(base, aimed).pose);
        aim->pinchStrengthIndex = hand->indexPinch;
        aim->pinchStrengthMiddle = hand->middlePinch;
    }
    return XR_SUCCESS;
}

} // namespace

Functions handFunctions() {
    const char* extension = XR_EXT_HAND_TRACKING_EXTENSION_NAME;
    return {HEADSET_OFFER(xrCreateHandTrackerEXT, extension),
            HEADSET_OFFER(xrLocateHandJointsEXT, extension),
            offer<"xrDestroyHandTrackerEXT", destroyHandle<HandTracker>>(extension)};
}

} // namespace headset
