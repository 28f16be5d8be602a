#pragma once

#include <vector>

#include "content/SceneDescription.h"

namespace mrd {

/// Watches the user walk into a scene's portals. Each scene takes a new one.
class PortalTriggers {
public:
    /// The first portal that the user has entered since the last call, or kNoPortal. The first call
    /// only looks, so a portal that the user arrives in has to be left before it fires.
    int update(const SceneDescription& scene, Vec3 eye, float floorY);

private:
    std::vector<bool> inside_;
};

} // namespace mrd
