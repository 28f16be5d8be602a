#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Mat4.h"
#include "gallery/SceneInfo.h"
#include "splat/Lod.h"

namespace mrd {

/// What to download of a level-of-detail scene.
struct LodPlan {
    struct Chunk {
        uint32_t file = 0; ///< its index in "filenames"
        std::string name;  ///< of its "meta.json", to be resolved against "lod-meta.json"
        std::vector<SplatRange> ranges;
    };

    Mat4 model;
    std::vector<Chunk> chunks;   ///< by ascending index
    std::vector<LodLeaf> leaves; ///< with only the planned levels present; none for a whole level
    std::string detail;
};

/// Plans from the text of "lod-meta.json": for each leaf, the level that fits `budget` at the
/// scene's start and every coarser one. Where the tree gives no leaves, the finest whole level that
/// fits, or else the coarsest.
bool planLodDownload(std::string_view lodMeta, const SceneInfo& info, uint32_t budget,
                     LodPlan& plan, std::string* error = nullptr);

} // namespace mrd
