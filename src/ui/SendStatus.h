#pragma once

#include <cstdint>
#include <string>

namespace quest {

enum class SendStep : int32_t {
    Unavailable = 0,
    Starting = 1,
    AskingForCamera = 2,
    StartingCamera = 3,
    LookingForCode = 4,
    CameraFailed = 5,
    Found = 6,
    Sending = 7,
    Done = 8,
    Failed = 9,
};

/// How far the headset edition has come in sending scans to the desktop application, Fernhold.
struct SendStatus {
    SendStep step = SendStep::Starting;
    std::string pairingCode;     ///< the short code that Fernhold shows
    std::string computerAddress; ///< of the computer that the pairing code names
    bool sameNetwork = true;     ///< that computer is on the headset's network
    std::string phase;           ///< "packing", "connecting", "checking", "finishing" or other
    int32_t index = 0;           ///< of the scan being sent, from 0
    int32_t count = 1;           ///< scans in this send
    float progress = 0;
    int32_t added = 0;         ///< scans that Fernhold didn't have yet
    int32_t extra = 0;         ///< carried for the headset edition; no page reads it
    std::string failure;       ///< a code that sendFailureText explains
    int32_t pairingTick = 0;   ///< counts up to animate the pairing card
    int32_t rejectedCodes = 0; ///< pairing codes seen that can't be used

    /// While true, the status panel shows the pairing card in place of the menu.
    bool pairing() const {
        return step == SendStep::StartingCamera || step == SendStep::LookingForCode;
    }
};

} // namespace quest
