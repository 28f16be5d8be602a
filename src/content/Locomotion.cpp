/*
 * Derives travel limits from a scene's size and turns stick values into movement. `sceneRadius`
 * feeds `motionLimits`, which replaces an unusable radius by a room's. State lasts between frames
 * in two places: the velocity that the caller of `flyStep` holds, and the flag of `SnapTurn`.
 */
#include "content/Locomotion.h"

#include <algorithm>
#include <cmath>

namespace mrd::nav {
namespace {

constexpr float kBoostFactor = 3;
constexpr float kMaxFlySeconds = 0.1f;
constexpr float kSpeedUpRate = 10; // per second; stopping is quicker, which is easier to stomach
constexpr float kSlowDownRate = 20;
constexpr float kRestSpeed = 0.01f;
constexpr float kLeastLevelLength = 1e-4f;

/// Squared beyond the dead zone, for fine control near the centre.
float stickCurve(float value) {
    if (!std::isfinite(value) || std::abs(value) <= kStickDeadZone) return 0;
    // Rescaled so that the output starts from 0 at the edge of the dead zone: a push of 0.575 is
    // half of the remaining way and gives 0.25.
    const float push = std::min((std::abs(value) - kStickDeadZone) / (1 - kStickDeadZone), 1.0f);
    return std::copysign(push * push, value);
}

} // namespace

float sceneRadius(Vec3 boundsMin, Vec3 boundsMax, const Mat4& model) {
    const Vec3 extent = boundsMax - boundsMin;
    if (!isFinite(extent) || std::min({extent.x, extent.y, extent.z}) < 0) return 0;

    float scaling = 0;
    for (const int column : {0, 4, 8}) {
        scaling = std::max(scaling, length({model[column], model[column + 1], model[column + 2]}));
    }
    return length(extent) / 2 * scaling;
}

float usableRadius(float sceneRadius) {
    constexpr float kRoomRadius = 5;
    return std::isfinite(sceneRadius) && sceneRadius > 0 ? sceneRadius : kRoomRadius;
}

MotionLimits motionLimits(float sceneRadius) {
    const float radius = usableRadius(sceneRadius);
    // How far a throw at 45 degrees carries on level ground; the reach allows for a slope.
    const float range = std::clamp(0.3f * radius, 8.0f, 40.0f);
    // A radius of 50 gives a range of 15, a reach of 18.75, a launch speed of about 12.1 and a
    // flying speed of 5.
    return {.flySpeed = std::clamp(0.1f * radius, 1.5f, 12.0f),
            .reach = 1.25f * range,
            .launchSpeed = std::clamp(std::sqrt(kGravity * range), 8.0f, 20.0f)};
}

Vec3 flyStep(Vec3& velocity, const FlyInput& input, Vec3 forward, Vec3 right, float speed,
             float dt) {
    const Vec3 sideways = normalizeOr(flatten(right), flatten(right), kLeastLevelLength);
    const Vec3 wish = forward * stickCurve(input.forward) + sideways * stickCurve(input.strafe) +
                      kUp * stickCurve(input.vertical);
    // Only a wish longer than 1 is shortened, so diagonals aren't faster and a gentle push stays
    // slow.
    const Vec3 target =
        wish / std::max(length(wish), 1.0f) * (input.boost ? speed * kBoostFactor : speed);

    const float seconds = std::isfinite(dt) ? std::clamp(dt, 0.0f, kMaxFlySeconds) : 0;
    const float rate = length(target) >= length(velocity) ? kSpeedUpRate : kSlowDownRate;
    // The exponential makes the easing of the velocity independent of how time is split into
    // frames.
    velocity = lerp(velocity, target, 1 - std::exp(-rate * seconds));
    // Easing only approaches 0, so a slow remainder is cut off to end the drift.
    if (target == Vec3{} && length(velocity) < kRestSpeed) velocity = {};
    return velocity * seconds;
}

float SnapTurn::update(float stickX, float stepDegrees) {
    if (!std::isfinite(stickX)) return 0;
    const float push = std::abs(stickX);
    // Between the two thresholds nothing changes, so a trembling stick can't turn twice.
    if (push < rearmThreshold) engaged = false;
    if (engaged || push <= engageThreshold) return 0;
    engaged = true;
    return toRadians(stickX > 0 ? -stepDegrees : stepDegrees);
}

} // namespace mrd::nav
