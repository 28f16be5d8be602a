#pragma once

#include <optional>
#include <vector>

#include "content/HitTest.h"
#include "content/SceneDescription.h"

namespace mrd {

/// What is left of a hotspot's opacity behind the scene's surface.
inline constexpr float kOccludedAlpha = 0.3f;

/// How far along a unit direction a ray meets a sphere; from inside, where it leaves it.
std::optional<float> raySphereDistance(Vec3 origin, Vec3 direction, Vec3 centre, float radius);

/// kOccludedAlpha when the scene lies between the eye and a sphere, else 1. What is right at either
/// end doesn't count, as a hotspot usually sits on the thing it is about.
float occlusionAlpha(const nav::HitTest& test, Vec3 eye, Vec3 target, float radius);

/// The indices of the portals that the menu lists, in its order.
std::vector<int> portalMenu(const SceneDescription& scene);

} // namespace mrd
