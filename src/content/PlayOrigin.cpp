/*
 * Places the play space in the world by a yaw and an offset. The functions that move it share one
 * rule: set the yaw first, then choose the offset as the world point less the rotated play point,
 * which pins the one to the other.
 */
#include "content/PlayOrigin.h"

#include <cmath>
#include <limits>

#include "content/SceneDescription.h"

namespace mrd::nav {

Mat4 PlayOrigin::playFromWorld() const {
    return viewFromPose(axisAngle(kUp, yaw), offset);
}

float yawOf(Vec3 direction) {
    constexpr float kLeastHeading = 1e-9f;
    if (std::abs(direction.x) < kLeastHeading && std::abs(direction.z) < kLeastHeading) {
        // A vertical direction has no heading; callers have to test for NaN, as `placeHeadAt`
        // does.
        return std::numeric_limits<float>::quiet_NaN();
    }
    // -Z gives 0 and -X a quarter turn.
    return std::atan2(-direction.x, -direction.z);
}

PlayOrigin turnAbout(PlayOrigin origin, Vec3 headInPlay, float deltaYaw) {
    const Vec3 before = origin.rotate(headInPlay);
    origin.yaw += deltaYaw;
    // Keeps the head where it was in the world while the space turns around it.
    origin.offset += before - origin.rotate(headInPlay);
    return origin;
}

PlayOrigin placeHeadAt(const ViewPose& pose, Vec3 headInPlay, float headYaw) {
    PlayOrigin origin;
    if (const float wanted = yawOf(pose.forward); std::isfinite(wanted)) {
        origin.yaw = wanted - (std::isfinite(headYaw) ? headYaw : 0);
    }
    origin.offset = pose.position - origin.rotate(headInPlay);
    return origin;
}

PlayOrigin landingOrigin(PlayOrigin origin, Vec3 target, Vec3 headInPlay, bool stageSpace,
                         float eyeHeight) {
    const Vec3 feet{headInPlay.x, stageSpace ? 0 : headInPlay.y - eyeHeight, headInPlay.z};
    origin.offset = target - origin.rotate(feet);
    return origin;
}

} // namespace mrd::nav
