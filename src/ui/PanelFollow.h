#pragma once

#include "base/Pose.h"

namespace quest {

/// Where a panel belongs. A quad faces along its +Z; it is turned by `yaw`, then tilted.
struct PanelTarget {
    mrd::Vec3 position;
    float yaw = 0;
    float pitch = 0;
};

/// Keeps a panel lazily in front of the head: it stays while the head moves a little, glides after
/// it once it has turned or moved far enough, and always turns to face it.
struct PanelFollow {
    float distance = 1;     ///< metres from the head, horizontally
    float drop = 0.24f;     ///< metres below the head
    float yawOffset = 0;    ///< radians to the left of straight ahead
    float startAngle = 30;  ///< a glide starts this many degrees off target,
    float startDist = 0.6f; ///< or this many metres,
    float stopAngle = 1.5f; ///< and stops within this many degrees
    float stopDist = 0.03f; ///< and this many metres
    float tau = 0.22f;      ///< the glide's time constant, in seconds

    mrd::Vec3 pos;
    float yaw = 0;
    float pitch = 0;
    bool placed = false; ///< clear it, and the next update puts the panel at its target at once
    bool moving = false;

    PanelTarget target(mrd::Vec3 head, mrd::Vec3 forward) const;

    /// The horizontal angle between panel and target as the head sees them, 0 to 180 degrees.
    float angleToTarget(mrd::Vec3 head, mrd::Vec3 forward) const;

    /// Puts the panel at its target.
    void snap(mrd::Vec3 head, mrd::Vec3 forward);

    /// Advances by `dt` seconds, unless `hold` is set. True while the panel glides.
    bool update(mrd::Vec3 head, mrd::Vec3 forward, float dt, bool hold);

    mrd::Pose pose() const;
};

/// The same angle between -pi and pi.
float wrapAngle(float radians);

} // namespace quest
