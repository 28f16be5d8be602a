#pragma once

#include <gmock/gmock.h>

#include <initializer_list>
#include <ostream>

#include "base/Pose.h"
#include "content/SceneDescription.h"

namespace mrd {

inline void PrintTo(Vec3 v, std::ostream* out) {
    *out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

MATCHER_P3(IsAt, x, y, z, "") {
    return distance(arg, {float(x), float(y), float(z)}) < 1e-3f;
}

inline auto IsAt(Vec3 v) {
    return IsAt(v.x, v.y, v.z);
}

inline SceneDescription tourThrough(std::initializer_list<Vec3> stops, LoopMode mode) {
    SceneDescription scene{.loopMode = mode};
    for (const Vec3 stop : stops) {
        scene.waypoints.push_back({.pose = {stop}});
    }
    return scene;
}

/// A head that stands away from the play space's origin and looks askew, as real ones do.
inline const Pose kHead{axisAngle(kUp, 0.7f) * axisAngle(kRight, -0.2f), {0.4f, 1.7f, -0.3f}};

} // namespace mrd
