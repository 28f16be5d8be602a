#pragma once

#include <span>
#include <vector>

#include "base/Vec3.h"
#include "content/HitTest.h"
#include "content/Locomotion.h"

namespace mrd::nav {

/// The flight of a teleport, in world positions.
struct ArcPath {
    std::vector<Vec3> points; ///< from the start on; the last is the target of an arc that lands
    bool valid = false;       ///< the arc lands
    Vec3 target;
};

/// Throws a projectile along a unit direction. It lands where `test` meets it or, without a test,
/// on the plane at `floorY`. It is given up beyond the reach, or `dropLimit` below its start.
ArcPath teleportArc(const HitTest& test, Vec3 start, Vec3 direction, const MotionLimits& limits,
                    float floorY, float dropLimit);

/// `target` pulled back horizontally toward `from` by `maxDistance`, but not past it.
Vec3 limitStep(Vec3 from, Vec3 target, float maxDistance);

} // namespace mrd::nav

namespace mrd {

/// `segments` + 1 points evenly spaced along a polyline; none without points or segments.
std::vector<Vec3> resampleByLength(std::span<const Vec3> points, int segments);

} // namespace mrd
