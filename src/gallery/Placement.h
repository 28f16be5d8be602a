#pragma once

#include <optional>

#include "base/Mat4.h"
#include "splat/Json.h"

namespace mrd {

/// Where a scene's author put it, as the gallery's editor records it: with +Z pointing ahead.
struct Placement {
    Vec3 position;
    Vec3 rotation; ///< Euler angles in radians
    Vec3 scale{1, 1, 1};
    bool invertX = false;
    bool invertY = false;
};

/// What a level-of-detail scene that was converted from another format says about its own axes.
struct CoordinateCorrection {
    Vec3 eulerDegrees;
    bool sourceIsLcc2 = false;
};

/// An array of at least three elements, or an object with "x", "y" and "z". A component that is
/// missing or no number reads 0.
std::optional<Vec3> readPlacementVec3(const JsonValue* value);

/// Turns a point about X, then Y, then Z.
Mat4 eulerDegreesMatrix(Vec3 degrees);

/// From the scene's own space to the world. Splat files have +Y down, so even an empty placement
/// gives a half turn about X, unless the source is LCC2.
Mat4 sceneModelMatrix(const Placement& placement, const CoordinateCorrection& correction = {});

} // namespace mrd
