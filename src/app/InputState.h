#pragma once

#include <array>
#include <optional>

#include "app/Xr.h"

namespace quest {

/// The four things a user can point with.
enum Pointer { kLeftController, kRightController, kLeftHand, kRightHand, kPointerCount };

inline constexpr Pointer kPointers[] = {kLeftController, kRightController, kLeftHand, kRightHand};

/// Who wins when several could point: controllers over hands, right over left.
inline constexpr Pointer kPointerPrecedence[] = {kRightController, kLeftController, kRightHand,
                                                 kLeftHand};

struct InputSource {
    bool active = false; ///< it has a pose this frame
    mrd::Pose aim;       ///< in the play space
    bool selectNow = false;
    bool selectBefore = false;

    bool held() const { return active && selectNow; }
    bool pressed() const { return held() && !selectBefore; }
    std::optional<mrd::Pose> ray() const { return active ? std::optional(aim) : std::nullopt; }

    /// Hides this press from whatever looks later in the frame.
    void spendPress() { selectBefore = true; }
};

/// One frame's input from controllers and hands.
struct InputState {
    std::array<InputSource, kPointerCount> sources;
    std::array<XrVector2f, kSideCount> sticks{};
    bool menuPressed = false;
    bool squeezeHeld = false;
    int turnStep = 0; ///< -1 or +1 when the left or the right hand made the turn gesture
    int stopStep = 0; ///< presses of next stop, less those of previous stop
};

struct ControllerActions {
    OwnedActionSet set;
    XrAction menu = XR_NULL_HANDLE;
    XrAction buzz = XR_NULL_HANDLE;
    XrAction select = XR_NULL_HANDLE;
    XrAction aim = XR_NULL_HANDLE;
    XrAction stick = XR_NULL_HANDLE;
    XrAction squeeze = XR_NULL_HANDLE;
    XrAction nextStop = XR_NULL_HANDLE;
    XrAction previousStop = XR_NULL_HANDLE;
    std::array<XrPath, kSideCount> handPaths{};
    std::array<OwnedSpace, kSideCount> aimSpaces;
};

/// A haptic pulse.
struct Pulse {
    float seconds;
    float amplitude;
};

inline constexpr Pulse kHoverPulse{0.012f, 0.25f};
inline constexpr Pulse kPressPulse{0.03f, 0.6f};

} // namespace quest
