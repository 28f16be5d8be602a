#pragma once

#include "base/Pose.h"

// Rays and pinches of tracked hands, apart from where the joints come from.
namespace mrd::hands {

/// One hand's reading of one frame. Pinches run from 0 (open) to 1 (touching).
struct HandSample {
    bool tracked = false;
    Pose aim;
    float indexPinch = 0;
    float middlePinch = 0;
    bool systemGesture = false; ///< the hand is talking to the system, not to us
};

/// Turns a hand's samples into a steady select (thumb to index finger) and single turn events
/// (thumb to middle finger). A hand that is lost for a moment keeps its pose and its select.
class Gesture {
public:
    bool tracked = false;
    Pose aim;
    bool select = false;
    bool turn = false; ///< set for the one update in which the gesture fired

    void update(const HandSample& sample, float dt);

private:
    static constexpr float kLongAgo = 1e9f;

    float untrackedSeconds_ = kLongAgo;
    bool middle_ = false;
    float secondsSinceTurn_ = kLongAgo;
};

/// Whether fingers count as pinched, with hysteresis against flutter.
bool isPinched(bool wasPinched, float strength);

/// 1 for fingertips 1.5 cm apart or closer, 0 from 5 cm.
float pinchStrength(float tipDistance);

/// The ray from a guessed shoulder through the hand: steadier than any joint's own direction.
Pose aimPose(const Pose& head, bool isLeft, Vec3 handPosition);

/// The rotation whose -Z is the unit vector `direction`, with +Y up.
Quat lookRotation(Vec3 direction);

bool palmFacesHead(const Pose& palm, Vec3 headPosition);

} // namespace mrd::hands
