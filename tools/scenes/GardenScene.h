#pragma once

#include "scenes/SeededScene.h"

namespace mrd::scenes {

/// The demonstration: a blossom tree by a pond at sunset, laid out for someone who stands at the
/// origin and looks down -Z. It is small enough for a software driver. Only the seed is used.
SplatSet makeGardenScene(const SceneOptions& options);

} // namespace mrd::scenes
