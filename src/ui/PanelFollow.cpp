#include "ui/PanelFollow.h"

#include <cmath>

namespace quest {

using mrd::Vec3;

namespace {

/// A view direction with less than this of it horizontal says nothing about where "ahead" is.
constexpr float kMinHorizontalView = 0.15f;
constexpr float kMinDirectionLength = 1e-4f;

/// Nearer than this above or below the head, a panel keeps its facing.
constexpr float kMinFacingDistance = 0.05f;

Vec3 horizontal(Vec3 v) {
    return {v.x, 0, v.z};
}

/// The yaw of a quad that lies along `fromHead` and faces back.
float facingYaw(Vec3 fromHead) {
    return std::atan2(-fromHead.x, -fromHead.z);
}

/// The share of the remaining way that an exponential approach covers in `dt`.
float approach(float dt, float timeConstant) {
    return 1 - std::exp(-dt / timeConstant);
}

} // namespace

PanelTarget PanelFollow::target(Vec3 head, Vec3 forward) const {
    Vec3 ahead = horizontal(forward);
    if (placed && mrd::length(ahead) < kMinHorizontalView) ahead = horizontal(pos - head);
    ahead = mrd::rotateY(mrd::normalizeOr(ahead, mrd::kForward, kMinDirectionLength), yawOffset);
    return {.position = head + ahead * distance - mrd::kUp * drop,
            .yaw = facingYaw(ahead),
            .pitch = -std::atan2(drop, distance)};
}

float PanelFollow::angleToTarget(Vec3 head, Vec3 forward) const {
    const Vec3 toTarget = horizontal(target(head, forward).position - head);
    const Vec3 toPanel = horizontal(pos - head);
    return mrd::toDegrees(std::abs(std::atan2(cross(toTarget, toPanel).y, dot(toTarget, toPanel))));
}

void PanelFollow::snap(Vec3 head, Vec3 forward) {
    const PanelTarget goal = target(head, forward);
    pos = goal.position;
    yaw = goal.yaw;
    pitch = goal.pitch;
    placed = true;
    moving = false;
}

bool PanelFollow::update(Vec3 head, Vec3 forward, float dt, bool hold) {
    if (!placed) {
        snap(head, forward);
        return false;
    }
    if (hold || dt <= 0) return false;

    const Vec3 goal = target(head, forward).position;
    moving =
        moving || angleToTarget(head, forward) > startAngle || mrd::distance(pos, goal) > startDist;
    if (moving) pos = mrd::lerp(pos, goal, approach(dt, tau));

    const Vec3 fromHead = pos - head;
    if (const float ground = mrd::length(horizontal(fromHead)); ground > kMinFacingDistance) {
        const float turn = moving ? 1 : approach(dt, 2 * tau);
        yaw = wrapAngle(yaw + wrapAngle(facingYaw(fromHead) - yaw) * turn);
        pitch += (std::atan2(fromHead.y, ground) - pitch) * turn;
    }

    if (angleToTarget(head, forward) < stopAngle && mrd::distance(pos, goal) < stopDist) {
        moving = false;
    }
    return moving;
}

mrd::Pose PanelFollow::pose() const {
    return {.orientation = mrd::axisAngle(mrd::kUp, yaw) * mrd::axisAngle(mrd::kRight, pitch),
            .position = pos};
}

float wrapAngle(float radians) {
    return std::remainder(radians, 2 * mrd::kPi);
}

} // namespace quest
