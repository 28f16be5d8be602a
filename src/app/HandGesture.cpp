/*
 * Turns noisy hand readings into steady input. Gesture::update takes a hand's samples in order and
 * carries the pinch states and two timers from one call to the next. The free functions keep no
 * state: they work out rays and pinch strengths from positions, and isPinched gets its memory from
 * the caller, who passes the last answer back in.
 */
#include "app/HandGesture.h"

#include <algorithm>

namespace mrd::hands {
namespace {

constexpr float kPinchOn = 0.85f;
constexpr float kPinchOff = 0.5f;
constexpr float kOpenTipDistance = 0.05f;
constexpr float kPinchTravel = 0.035f;
constexpr float kMinSecondsBetweenTurns = 0.35f;
constexpr float kTrackingGraceSeconds = 0.2f;
constexpr float kShoulderSideways = 0.17f;
constexpr float kShoulderDrop = 0.15f;
constexpr float kMinPalmFacingCosine = 0.6f;

} // namespace

void Gesture::update(const HandSample& sample, float dt) {
    dt = std::max(dt, 0.0f);
    turn = false;
    secondsSinceTurn_ += dt;

    if (sample.systemGesture || !sample.tracked) {
        // A system gesture jumps past the grace period and lets go at once, while a lost hand is
        // first given 0.2 seconds.
        untrackedSeconds_ = sample.systemGesture ? kLongAgo : untrackedSeconds_ + dt;
        if (untrackedSeconds_ > kTrackingGraceSeconds) tracked = select = middle_ = false;
        return;
    }

    untrackedSeconds_ = 0;
    tracked = true;
    aim = sample.aim;
    select = isPinched(select, sample.indexPinch);

    const bool middleBefore = middle_;
    // Followed even while select is held, so that a middle pinch begun then doesn't fire a turn
    // once the index finger opens.
    middle_ = isPinched(middle_, sample.middlePinch);
    turn = middle_ && !middleBefore && !select && secondsSinceTurn_ >= kMinSecondsBetweenTurns;
    if (turn) secondsSinceTurn_ = 0;
}

bool isPinched(bool wasPinched, float strength) {
    // A strength of 0.6 keeps a pinch going but doesn't start one.
    return strength >= (wasPinched ? kPinchOff : kPinchOn);
}

float pinchStrength(float tipDistance) {
    // Tips 3 cm apart give 0.02 / 0.035, about 0.57.
    return std::clamp((kOpenTipDistance - tipDistance) / kPinchTravel, 0.0f, 1.0f);
}

Pose aimPose(const Pose& head, bool isLeft, Vec3 handPosition) {
    const Vec3 headRight = head.right();
    const Vec3 right = normalizeOr({headRight.x, 0, headRight.z}, kRight);
    const Vec3 shoulder = head.position +
                          right * (isLeft ? -kShoulderSideways : kShoulderSideways) -
                          kUp * kShoulderDrop;
    return {lookRotation(normalizeOr(handPosition - shoulder, head.forward())), handPosition};
}

Quat lookRotation(Vec3 direction) {
    const Vec3 z = -direction;
    // Looking straight up or down leaves no cross product to normalize, hence the fixed axis.
    const Vec3 x = normalizeOr(cross(kUp, z), kRight);
    return fromAxes(x, cross(z, x), z);
}

bool palmFacesHead(const Pose& palm, Vec3 headPosition) {
    // A hand joint's +Y leaves the back of the hand.
    return dot(-palm.up(), normalizeOr(headPosition - palm.position, {})) > kMinPalmFacingCosine;
}

} // namespace mrd::hands
