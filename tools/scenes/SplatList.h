#pragma once

#include <vector>

#include "base/Pose.h"
#include "splat/SplatSet.h"

namespace mrd::scenes {

/// One splat, for scenes that are put together by hand.
struct Splat {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    Vec3 colour{1, 1, 1};
    float opacity = 1;
};

/// Takes the values as they are, valid or not.
inline SplatSet toSplatSet(const std::vector<Splat>& splats) {
    SplatSet set;
    set.reset(static_cast<uint32_t>(splats.size()), 0);
    for (size_t i = 0; i < splats.size(); ++i) {
        const auto& [position, rotation, scale, colour, opacity] = splats[i];
        for (int axis = 0; axis < 3; ++axis) {
            set.positions[3 * i + axis] = position[axis];
            set.rotations[4 * i + axis] = Vec3{rotation.x, rotation.y, rotation.z}[axis];
            set.scales[3 * i + axis] = scale[axis];
            set.colours[4 * i + axis] = colour[axis];
        }
        set.rotations[4 * i + 3] = rotation.w;
        set.colours[4 * i + 3] = opacity;
    }
    set.computeBounds();
    return set;
}

} // namespace mrd::scenes
