#pragma once

#include "base/Mat4.h"
#include "base/Vec3.h"

namespace mrd {
struct ViewPose;
}

// The head and the controllers are tracked in the play space. The user travels by moving that
// space through the scene; positions in the scene are called world positions.
namespace mrd::nav {

/// The play space is turned by `yaw` (radians) about +Y, then shifted by `offset`.
struct PlayOrigin {
    Vec3 offset;
    float yaw = 0;

    /// A play-space direction in the scene.
    Vec3 rotate(Vec3 direction) const { return rotateY(direction, yaw); }

    Vec3 toWorld(Vec3 playPoint) const { return rotate(playPoint) + offset; }
    Vec3 toPlay(Vec3 worldPoint) const { return rotateY(worldPoint - offset, -yaw); }

    /// toPlay as a matrix: an eye's view matrix times this looks at the scene.
    Mat4 playFromWorld() const;

    bool operator==(const PlayOrigin&) const = default;
};

/// The turn about +Y that takes -Z to a direction; NaN for one that is straight up or down.
float yawOf(Vec3 direction);

/// Turns the user by `deltaYaw` while the head keeps its place in the scene.
PlayOrigin turnAbout(PlayOrigin origin, Vec3 headInPlay, float deltaYaw);

/// Puts the head at a pose, heading the pose's way; the pitch stays the user's own. A pose without
/// a heading leaves the play space unturned, and a `headYaw` that isn't finite counts as 0.
PlayOrigin placeHeadAt(const ViewPose& pose, Vec3 headInPlay, float headYaw);

/// Stands the user on `target`. A stage space has a floor of its own, which comes to the target;
/// in any other the head comes to `eyeHeight` above it.
PlayOrigin landingOrigin(PlayOrigin origin, Vec3 target, Vec3 headInPlay, bool stageSpace,
                         float eyeHeight);

} // namespace mrd::nav
