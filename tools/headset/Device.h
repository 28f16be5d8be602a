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

struct Controller {
    bool connected = false;
    std::optional<mrd::Pose> aim;             ///< none while it isn't tracked
    std::map<std::string, XrVector2f> inputs; ///< by path below the hand's, "/input/a/click"
};

struct Hand {
    XrHandTrackingAimFlagsFB aimStatus = 0;
    float indexPinch = 0, middlePinch = 0;
    mrd::Pose aim;
    std::array<mrd::Pose, XR_HAND_JOINT_COUNT_EXT> joints;
};

/// Makes a call give `result` and do nothing, `times` times (for ever if negative), once it has
/// worked `after` more times.
struct Fault {
    int32_t result = 0;
    int after = 0, times = 0;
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

    uint32_t viewCount = kSides;
    XrExtent2Di eyeSize{}, maxEyeSize{};
    float eyeDistance = 0;
    std::array<XrFovf, kSides> fov{};

    float refreshRate = 0;
    double periodsPerFrame = 1;
    double stalledPeriods = 0; ///< added to the next frame's display time only

    XrSessionState goal = XR_SESSION_STATE_IDLE; ///< the state that the session is led to
    std::deque<XrEventDataBuffer> events;

    mrd::Pose head;
    bool headTracked = true;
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

    mrd::Pose eye(int side) const {
        return {head.orientation, head.position + head.right() * ((side - 0.5f) * eyeDistance)};
    }
};

} // namespace headset
