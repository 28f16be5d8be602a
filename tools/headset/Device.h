#pragma once

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "headset/OpenXr.h"

namespace headset {

inline constexpr uint32_t kMaxImageSize = 4096;
inline constexpr int kSides = 2; // left, then right: of eyes, controllers and hands

/// Where a seated user's head was when the runtime started.
inline constexpr mrd::Pose kLocalOrigin{.position = {0, 1.6f, 0}};

inline constexpr XrSpaceLocationFlags kFullyTracked =
    XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
    XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;

/// A pose as a runtime answers it. The parts that aren't valid are those of `held`: where the pose
/// was last known, as an estimate is, or zeros; never the true pose, so that an application that
/// ignores a flag is caught acting on them.
struct Location {
    static constexpr mrd::Pose kZeros{.orientation = {0, 0, 0, 0}};

    XrSpaceLocationFlags flags = 0;
    mrd::Pose pose = kZeros;

    static Location of(const mrd::Pose& pose, XrSpaceLocationFlags flags,
                       const mrd::Pose& held = kZeros) {
        Location found{flags, held};
        if (flags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT)
            found.pose.orientation = pose.orientation;
        if (flags & XR_SPACE_LOCATION_POSITION_VALID_BIT) found.pose.position = pose.position;
        return found;
    }
    bool isValid() const {
        constexpr XrSpaceLocationFlags kValid =
            XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;
        return (flags & kValid) == kValid;
    }
};

/// A sway about a pose over display time, so that a pose located for another time is another
/// pose. Nothing moves while `metres` and `degrees` are 0.
struct Motion {
    float metres = 0, degrees = 0, seconds = 1;
    float phase = 0; ///< in turns, so that the head and the controllers don't move alike

    mrd::Pose at(const mrd::Pose& base, XrTime time) const {
        if (metres == 0 && degrees == 0) return base;
        const double turns = double(time) * 1e-9 / seconds + phase;
        const auto angle = float(2 * mrd::kPi * (turns - std::floor(turns)));
        const float s = std::sin(angle), c = std::cos(angle), radians = mrd::toRadians(degrees);
        const mrd::Quat turn =
            mrd::axisAngle(mrd::kUp, radians * s) * mrd::axisAngle(mrd::kRight, radians * 0.5f * c);
        return {base.orientation * turn,
                base.position + mrd::Vec3{s, 0.5f * std::sin(2 * angle), 0.5f * c} * metres};
    }
};

struct Controller {
    bool connected = false;
    std::optional<mrd::Pose> aim; ///< none while it isn't tracked
    XrSpaceLocationFlags tracking = kFullyTracked;
    mrd::Pose held; ///< where it was last known
    Motion motion;
    std::map<std::string, XrVector2f> inputs; ///< by path below the hand's, "/input/a/click"
};

struct Hand {
    XrHandTrackingAimFlagsFB aimStatus = 0;
    float indexPinch = 0, middlePinch = 0;
    mrd::Pose aim;
    std::array<mrd::Pose, XR_HAND_JOINT_COUNT_EXT> joints;
    std::array<XrSpaceLocationFlags, XR_HAND_JOINT_COUNT_EXT> jointTracking{}; ///< 0 for lost
    std::array<mrd::Pose, XR_HAND_JOINT_COUNT_EXT> heldJoints;                 ///< last known
    mrd::Pose heldAim = Location::kZeros; ///< where the aim was last valid

    bool aimValid() const { return aimStatus & XR_HAND_TRACKING_AIM_VALID_BIT_FB; }
};

/// How a swapchain's images are handed out: in turn from image `seed % count`, or shuffled by
/// `seed` among those that the compositor doesn't hold.
struct ImageOrder {
    uint32_t count = 3;
    bool shuffled = false;
    uint32_t seed = 0;
};

/// Makes a call give `result` and do nothing, `times` times (for ever if negative), once it has
/// worked `after` more times.
struct Fault {
    int32_t result = 0;
    int after = 0, times = 0;
};

/// What a runtime loses, after which the calls on it and on what it made fail.
enum class Loss { None, Session, Instance };

/// A loss that begins when `call` is entered once it has worked `after` more times, only counting
/// calls on a panel's swapchain (of one layer) if `onPanel`; without a call, at once.
struct LossPlan {
    Loss loss = Loss::None;
    std::string call;
    int after = 0;
    bool onPanel = false;
};

/// Everything that the driver steers. It also supplies the defaults. Poses are in the stage.
struct Device {
    std::vector<std::string> extensions;
    std::vector<std::string> withheldFunctions;
    std::vector<std::string> refusedSwapchains;
    std::vector<int64_t> formats;
    std::vector<int32_t> spaces;
    std::vector<int32_t> blendModes;
    std::vector<float> refreshRates;
    std::map<std::string, Fault> faults;
    LossPlan lossPlan;
    Loss lost = Loss::None;

    uint32_t viewCount = kSides;
    XrExtent2Di eyeSize{}, maxEyeSize{};
    float eyeDistance = 0;
    std::array<XrFovf, kSides> fov{};

    ImageOrder images;

    float refreshRate = 0;
    double periodsPerFrame = 1;
    double stalledPeriods = 0;  ///< added to the next frame's display time only
    int withheldFrames = 0;     ///< the next frames that are told not to render
    bool scriptedTimes = false; ///< display times follow the pace alone, not the clock

    XrSessionState goal = XR_SESSION_STATE_IDLE; ///< the state that the session is led to
    std::deque<XrEventDataBuffer> events;

    mrd::Pose head;
    XrSpaceLocationFlags headTracking = kFullyTracked;
    mrd::Pose headHeld; ///< where the head was last known
    Motion headMotion;
    float eyeCant = 0;             ///< radians that each eye's view turns outward from the head's
    bool untrackedAsZeros = false; ///< what isn't valid of a pose is zeros, not where it was
    /// Hands are still reported to a session without the focus, as a runtime may; by default they
    /// are inactive then, as input is withheld from it.
    bool handsUnfocused = false;

    /// Where the reference spaces lie in the stage: each one's origins, with the display times
    /// from which they hold. A recentre adds one.
    std::map<int32_t, std::vector<std::pair<XrTime, mrd::Pose>>> origins;

    /// What an untracked part of a pose is answered with.
    mrd::Pose held(const mrd::Pose& lastKnown) const {
        return untrackedAsZeros ? Location::kZeros : lastKnown;
    }
    std::string profile;
    std::array<Controller, kSides> controllers;
    std::array<std::optional<Hand>, kSides> hands;

    template <class Event>
    void post(const Event& event) {
        static_assert(sizeof event <= sizeof(XrEventDataBuffer));
        std::copy_n(reinterpret_cast<const char*>(&event), sizeof event,
                    reinterpret_cast<char*>(&events.emplace_back()));
    }

    XrDuration period() const { return XrDuration(std::llround(1e9 / refreshRate)); }

    void setRefreshRate(float rate) {
        if (rate == refreshRate) return;
        if (refreshRate != 0) {
            post(XrEventDataDisplayRefreshRateChangedFB{
                .type = XR_TYPE_EVENT_DATA_DISPLAY_REFRESH_RATE_CHANGED_FB,
                .fromDisplayRefreshRate = refreshRate,
                .toDisplayRefreshRate = rate});
        }
        refreshRate = rate;
    }

    mrd::Pose headAt(XrTime time) const { return headMotion.at(head, time); }

    /// An eye's view: beside the head, and on a canted display turned outward.
    mrd::Pose eye(int side, XrTime time) const { return eyeOf(side, headAt(time)); }

    mrd::Pose eyeOf(int side, const mrd::Pose& moved) const {
        const float outward = side == 0 ? 1.f : -1.f; // a positive yaw turns left
        return {moved.orientation * mrd::axisAngle(mrd::kUp, outward * eyeCant),
                moved.position + moved.right() * ((side - 0.5f) * eyeDistance)};
    }

    /// A reference space's origin in the stage at a display time.
    mrd::Pose origin(int32_t reference, XrTime time) const {
        mrd::Pose found = reference == XR_REFERENCE_SPACE_TYPE_LOCAL ? kLocalOrigin : mrd::Pose{};
        if (const auto moved = origins.find(reference); moved != origins.end()) {
            for (const auto& [from, pose] : moved->second) {
                if (from <= time) found = pose;
            }
        }
        return found;
    }

    /// A hand's joint, which moves with that side's controller.
    mrd::Pose joint(int side, int joint, XrTime time) const {
        const Hand& hand = *hands[side];
        const mrd::Pose moved = controllers[side].motion.at(hand.aim, time);
        const mrd::Quat turn = moved.orientation * mrd::conjugate(hand.aim.orientation);
        const mrd::Pose& still = hand.joints[joint];
        return {turn * still.orientation,
                moved.position + mrd::rotate(turn, still.position - hand.aim.position)};
    }
};

} // namespace headset
