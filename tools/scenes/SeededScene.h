#pragma once

#include <cstdint>

#include "splat/SplatSet.h"

namespace mrd::scenes {

struct SceneOptions {
    uint32_t splats = 10000;
    uint32_t shBands = 0;
    uint64_t seed = 1;
};

inline constexpr Vec3 kSeededSceneCentre{0, 1, -3};

/// A rough ball of 1 m radius, coloured by direction. Every attribute is noisy, so that its files
/// are no easier to read than a real capture's. Its SH palette is shared, as a SOG's is.
SplatSet makeSeededScene(const SceneOptions& options);

} // namespace mrd::scenes
