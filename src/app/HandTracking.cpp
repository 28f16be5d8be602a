/*
 * Feeds each hand's OpenXR state through a Gesture, once per frame. pickExtensions has to run
 * first, as its flags decide what create asks for and which way sample goes; create then makes a
 * tracker per hand and fetches the function that update depends on. In update, sample locates the
 * joints, and either sampleAim reads the runtime's own aim and pinches or sampleJoints derives
 * them. Both also report to updateMenuGesture, which raises the one flag that the two hands share.
 */
#include "app/HandTracking.h"

#include <algorithm>

#include "base/Log.h"

namespace quest {
namespace {

using mrd::hands::HandSample;

// Shorter than the grace period of 0.2 seconds in Gesture, so one long frame without tracking
// can't by itself drop a held select.
constexpr double kMaxStepSeconds = 0.1;

const char* sideName(Side side) {
    return side == kLeftSide ? "left" : "right";
}

bool supportsHandTracking(XrInstance instance, XrSystemId system) {
    XrSystemHandTrackingPropertiesEXT hands{.type = XR_TYPE_SYSTEM_HAND_TRACKING_PROPERTIES_EXT};
    // The runtime fills in `hands` through the next chain of the properties.
    XrSystemProperties properties{.type = XR_TYPE_SYSTEM_PROPERTIES, .next = &hands};
    return XR_SUCCEEDED(xrGetSystemProperties(instance, system, &properties)) &&
           hands.supportsHandTracking;
}

} // namespace

void HandTracking::pickExtensions(ExtensionChoice& extensions) {
    hasHandTracking_ = extensions.enable(XR_EXT_HAND_TRACKING_EXTENSION_NAME);
    // The other two extensions are of use only with this one, so they aren't even asked for
    // without it.
    if (!hasHandTracking_) {
        mrd::logWarning("Hands: XR_EXT_hand_tracking missing, so no hands");
        return;
    }
    canChooseSource_ = extensions.enable(handSource::kExtensionName);
    hasAimExtension_ = extensions.enable(XR_FB_HAND_TRACKING_AIM_EXTENSION_NAME);
    if (!hasAimExtension_) {
        mrd::logInfo(
            "Hands: no XR_FB_hand_tracking_aim, so the ray and pinches come from the joints");
    }
}

bool HandTracking::create(XrInstance instance, XrSystemId system, XrSession session) {
    if (!hasHandTracking_) return false;
    if (!supportsHandTracking(instance, system)) {
        // Only a warning: whether there are hands is decided by the functions and trackers below.
        mrd::logWarning("Hands: the system says it doesn't support hand tracking; trying anyway");
    }

    PFN_xrCreateHandTrackerEXT createTracker = nullptr;
    PFN_xrDestroyHandTrackerEXT destroyTracker = nullptr;
    fetchFunction(instance, "xrCreateHandTrackerEXT", createTracker);
    fetchFunction(instance, "xrDestroyHandTrackerEXT", destroyTracker);
    fetchFunction(instance, "xrLocateHandJointsEXT", locateJoints_);
    if (!createTracker || !destroyTracker || !locateJoints_) {
        mrd::logWarning("Hands: hand tracking functions missing");
        return false;
    }

    // Unless told not to, PC runtimes make joints up for a hand that holds a controller. Its
    // trigger would then also pinch, along another ray, and its grip turn the user.
    handSource::Source bareHands = handSource::Source::Unobstructed;
    // The runtime reads this through a pointer, so it and bareHands have to live until the last
    // createTracker call.
    const handSource::Request sources{.sourceCount = 1, .sources = &bareHands};
    for (const Side side : kSides) {
        const XrHandTrackerCreateInfoEXT info{
            .type = XR_TYPE_HAND_TRACKER_CREATE_INFO_EXT,
            .next = canChooseSource_ ? &sources : nullptr,
            .hand = side == kLeftSide ? XR_HAND_LEFT_EXT : XR_HAND_RIGHT_EXT,
            .handJointSet = XR_HAND_JOINT_SET_DEFAULT_EXT,
        };
        const XrResult result =
            createTracker(session, &info, hands_[side].tracker.put(destroyTracker));
        if (XR_FAILED(result)) {
            mrd::logWarning("Hands: xrCreateHandTrackerEXT failed (%d), so no hands", result);
            return false;
        }
    }
    mrd::logInfo(
        "Hands: tracking ready (%s); pinch to select or hold to aim a teleport, thumb to middle "
        "finger to turn, the menu gesture for the menu",
        hasAimExtension_ ? "XR_FB_hand_tracking_aim" : "from the joints");
    return true;
}

void HandTracking::update(XrSpace space, XrTime time, const std::optional<mrd::Pose>& head) {
    menuGesture_ = false;
    // With no display time there is nothing to locate. The gestures and lastTime_ stay as they
    // are, so the next valid time measures from the last one used.
    if (time == 0) return;
    // The first update has no earlier time to measure from and counts as 0 seconds.
    const double elapsed = lastTime_ == 0 ? 0 : displayMilliseconds(time - lastTime_) / 1000;
    lastTime_ = time;

    for (const Side side : kSides) {
        mrd::hands::Gesture& gesture = hands_[side].gesture;
        gesture.update(sample(side, space, time, head), float(std::min(elapsed, kMaxStepSeconds)));
        if (gesture.turn) mrd::logInfo("Hands: turn %s", sideName(side));
    }
}

HandSample HandTracking::sample(Side side, XrSpace space, XrTime time,
                                const std::optional<mrd::Pose>& head) {
    Hand& hand = hands_[side];
    Joints joints{};
    XrHandTrackingAimStateFB aim{.type = XR_TYPE_HAND_TRACKING_AIM_STATE_FB};
    // With the aim structure chained, one call answers for both the joints and the runtime's aim.
    XrHandJointLocationsEXT locations{
        .type = XR_TYPE_HAND_JOINT_LOCATIONS_EXT,
        .next = hasAimExtension_ ? &aim : nullptr,
        .jointCount = XR_HAND_JOINT_COUNT_EXT,
        .jointLocations = joints.data(),
    };
    const XrHandJointsLocateInfoEXT info{
        .type = XR_TYPE_HAND_JOINTS_LOCATE_INFO_EXT, .baseSpace = space, .time = time};
    if (XR_FAILED(locateJoints_(hand.tracker.get(), &info, &locations)) || !locations.isActive) {
        // Forgetting the hold lets a gesture that is under way when the hand returns count as a
        // new one. The empty sample reads as untracked, and Gesture decides how long to bridge it.
        hand.menuHeld = false;
        return {};
    }

    // The exchange makes this a message for the first sighting of each hand only.
    if (!std::exchange(hand.seen, true)) {
        mrd::logInfo("Hands: %s hand tracked (aim status 0x%llx)", sideName(side),
                     static_cast<unsigned long long>(aim.status));
    }
    if (hasAimExtension_) return sampleAim(side, aim);
    // Without a head pose there is no shoulder to guess a ray from, so the hand counts as
    // untracked.
    return head ? sampleJoints(side, joints, *head) : HandSample{};
}

HandSample HandTracking::sampleAim(Side side, const XrHandTrackingAimStateFB& aim) {
    const auto has = [&](XrHandTrackingAimFlagsFB bit) { return hasAll(aim.status, bit); };
    // The runtime has already judged the gesture, so it counts on either hand, and even when the
    // aim itself isn't valid.
    updateMenuGesture(side, has(XR_HAND_TRACKING_AIM_MENU_PRESSED_BIT_FB), true);
    // A set pinching bit becomes full strength, so the runtime's verdict holds even if its
    // strength is below the 0.85 that Gesture wants. With the bit clear, the strength can still
    // reach that on its own.
    return {
        .tracked = has(XR_HAND_TRACKING_AIM_VALID_BIT_FB),
        .aim = toPose(aim.aimPose),
        .indexPinch = has(XR_HAND_TRACKING_AIM_INDEX_PINCHING_BIT_FB) ? 1 : aim.pinchStrengthIndex,
        .middlePinch =
            has(XR_HAND_TRACKING_AIM_MIDDLE_PINCHING_BIT_FB) ? 1 : aim.pinchStrengthMiddle,
        .systemGesture = has(XR_HAND_TRACKING_AIM_SYSTEM_GESTURE_BIT_FB),
    };
}

HandSample HandTracking::sampleJoints(Side side, const Joints& joints, const mrd::Pose& head) {
    constexpr XrHandJointEXT kThumb = XR_HAND_JOINT_THUMB_TIP_EXT;
    constexpr XrHandJointEXT kIndex = XR_HAND_JOINT_INDEX_TIP_EXT;
    constexpr XrHandJointEXT kMiddle = XR_HAND_JOINT_MIDDLE_TIP_EXT;
    constexpr XrHandJointEXT kKnuckle = XR_HAND_JOINT_INDEX_PROXIMAL_EXT;
    const XrHandJointLocationEXT& palm = joints[XR_HAND_JOINT_PALM_EXT];

    // The palm needs its orientation too, to tell whether it faces the head; the other joints are
    // used for their positions alone.
    if (!hasAll(palm.locationFlags, kPoseValid)) return {};
    for (const XrHandJointEXT joint : {kThumb, kIndex, kMiddle, kKnuckle}) {
        if (!hasAll(joints[joint].locationFlags, XR_SPACE_LOCATION_POSITION_VALID_BIT)) return {};
    }

    const auto at = [&](XrHandJointEXT joint) { return toPose(joints[joint].pose).position; };
    // A palm turned to the head is reported as a system gesture, which makes Gesture let go of
    // select. Pinching in that pose therefore doesn't also click.
    const HandSample sample{
        .tracked = true,
        .aim = mrd::hands::aimPose(head, side == kLeftSide, at(kKnuckle)),
        .indexPinch = mrd::hands::pinchStrength(distance(at(kThumb), at(kIndex))),
        .middlePinch = mrd::hands::pinchStrength(distance(at(kThumb), at(kMiddle))),
        .systemGesture = mrd::hands::palmFacesHead(toPose(palm.pose), head.position),
    };
    // The pinch has its own hysteresis through menuHeld, because select is cleared in this pose.
    // It is followed whichever way the palm faces, so turning the palm during a pinch doesn't open
    // the menu; only a pinch begun with the left palm towards the head does.
    updateMenuGesture(side, mrd::hands::isPinched(hands_[side].menuHeld, sample.indexPinch),
                      side == kLeftSide && sample.systemGesture);
    return sample;
}

void HandTracking::updateMenuGesture(Side side, bool held, bool counts) {
    // The new state is stored before any return, so a hold that doesn't count is still remembered,
    // and a long hold fires once.
    const bool heldBefore = std::exchange(hands_[side].menuHeld, held);
    if (!held || heldBefore || !counts) return;
    mrd::logInfo("Hands: menu gesture on the %s hand", sideName(side));
    // Only ever set here; update clears it before going through the hands, so the second can't
    // erase what the first reported.
    menuGesture_ = true;
}

} // namespace quest
