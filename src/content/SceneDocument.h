#pragma once

#include <string>
#include <string_view>

#include "content/SceneDescription.h"

namespace mrd {

/// Reads the tour, views, hotspots, portals, sounds and options of a gallery scene's document.
/// Entries that lack what they need are skipped, so it fails only for a text that is no JSON object
/// or doesn't fit in memory, and then leaves `out` untouched. Of a list with a bound (kMaxHotspots
/// and the others), it keeps the first entries and counts the rest in `out.leftOut`. Every position
/// it gives is finite, and every direction of unit length.
bool parseSceneDescription(std::string_view json, SceneDescription& out,
                           std::string* error = nullptr);

} // namespace mrd
