#pragma once

#include "base/Mat4.h"
#include "base/Vec3.h"

namespace mrd::nav {

inline constexpr float kGravity = 9.81f;

/// Where the play space has no floor of its own.
inline constexpr float kAssumedEyeHeight = 1.6f;

/// A stick pushed no further than this is at rest.
inline constexpr float kStickDeadZone = 0.15f;

/// The horizontal part of a vector.
constexpr Vec3 flatten(Vec3 v) {
    return {v.x, 0, v.z};
}

/// The radius of the splats' box under the model matrix's largest scaling; 0 for a box that is
/// inverted or not finite.
float sceneRadius(Vec3 boundsMin, Vec3 boundsMax, const Mat4& model);

/// The radius itself, or that of a room when it is unusable.
float usableRadius(float sceneRadius);

/// How fast and how far the user travels, which grows with the scene.
struct MotionLimits {
    float flySpeed = 0;    ///< metres a second
    float reach = 0;       ///< of a teleport, horizontally
    float launchSpeed = 0; ///< of the teleport arc
};

MotionLimits motionLimits(float sceneRadius);

/// Stick values from -1 to 1.
struct FlyInput {
    float strafe = 0;
    float forward = 0;
    float vertical = 0;
    bool boost = false;
};

/// Eases `velocity` toward what the sticks ask for and returns this frame's displacement. Flight
/// follows `forward` up and down too, while strafing stays level.
Vec3 flyStep(Vec3& velocity, const FlyInput& input, Vec3 forward, Vec3 right, float speed,
             float dt);

/// One turn for each push of a stick, which has to come back near its centre in between.
struct SnapTurn {
    float engageThreshold = 0.6f;
    float rearmThreshold = 0.3f;
    bool engaged = false;

    /// This frame's change of yaw in radians, mostly 0. A push to the right turns right.
    float update(float stickX, float stepDegrees);
};

} // namespace mrd::nav
