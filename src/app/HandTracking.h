#pragma once

#include <array>
#include <memory>
#include <optional>

#include "app/HandGesture.h"
#include "app/Xr.h"

namespace quest {

/// Both tracked hands as pointers. The ray and the pinches come from the runtime where it offers
/// XR_FB_hand_tracking_aim, and are otherwise worked out from the joints.
class HandTracking {
public:
    /// Before the instance is made.
    void pickExtensions(ExtensionChoice& extensions);

    /// Once the session exists, which must outlive this. False, with the reason logged, when there
    /// will be no hands.
    bool create(XrInstance instance, XrSystemId system, XrSession session);

    void update(XrSpace space, XrTime time, const std::optional<mrd::Pose>& head);

    const mrd::hands::Gesture& hand(Side side) const { return hands_[side].gesture; }

    /// True when the last update saw the menu gesture begin.
    bool menuGesture() const { return menuGesture_; }

private:
    using Joints = std::array<XrHandJointLocationEXT, XR_HAND_JOINT_COUNT_EXT>;

    struct Hand {
        mrd::Owned<XrHandTrackerEXT, PFN_xrDestroyHandTrackerEXT> tracker;
        mrd::hands::Gesture gesture;
        bool menuHeld = false; ///< the runtime's menu bit, or the pinch that stands in for it
        bool seen = false;
    };

    mrd::hands::HandSample sample(Side side, XrSpace space, XrTime time,
                                  const std::optional<mrd::Pose>& head);
    mrd::hands::HandSample sampleAim(Side side, const XrHandTrackingAimStateFB& aim);
    mrd::hands::HandSample sampleJoints(Side side, const Joints& joints, const mrd::Pose& head);
    void updateMenuGesture(Side side, bool held, bool counts);

    bool hasHandTracking_ = false;
    bool hasAimExtension_ = false;
    bool canChooseSource_ = false;
    PFN_xrLocateHandJointsEXT locateJoints_ = nullptr;
    std::array<Hand, kSideCount> hands_;
    XrTime lastTime_ = 0;
    bool menuGesture_ = false;
};

inline std::unique_ptr<HandTracking> makeHandTracking() {
    return std::make_unique<HandTracking>();
}

} // namespace quest
