#pragma once

#include <cstdint>
#include <string>

#include "base/Mat4.h"
#include "content/SceneDescription.h"
#include "splat/Image.h"
#include "splat/Lod.h"
#include "splat/SplatSet.h"

namespace mrd {

/// A gallery scene in memory.
struct FetchedScene {
    SplatSet splats; ///< of every chunk, one after the other, when there are levels of detail
    Mat4 model;
    bool hasStart = false;
    Vec3 start; ///< in world space
    std::string title;
    uint32_t totalSplats = 0; ///< before any thinning to the budget
    std::string detail;       ///< which levels of detail were downloaded
    /// The tour, hotspots, portals and sounds of the gallery's document for the scene, read on the
    /// feed's worker: a document may hold millions of values, and the frames can wait for none.
    SceneDescription description;
    std::string descriptionError; ///< why the document gave no description; empty when it gave one
    LodTree lod;                  ///< without leaves for a plain scene
};

/// Loads a folder that downloadScene filled. A plain scene is thinned to `budget` (0 keeps all);
/// one with leaves is not, since its draw list keeps to the budget. Discard `out` on failure.
bool loadFetchedScene(const std::string& folder, const ImageDecoder& decoder, uint32_t budget,
                      FetchedScene& out, std::string* error = nullptr);

/// Cuts a scene with levels of detail to the levels that fit `budget` at its start position, which
/// makes it a plain scene: the CPU sort takes no draw list.
void applyLodBudget(FetchedScene& scene, uint32_t budget);

} // namespace mrd
