#pragma once

#include <functional>
#include <optional>

#include "base/Vec3.h"

namespace mrd::nav {

/// Where the segment between two world points first meets the scene, if it does. An empty function
/// stands for a scene of which nothing is known.
using HitTest = std::function<std::optional<Vec3>(Vec3 from, Vec3 to)>;

} // namespace mrd::nav
