#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "splat/Image.h"
#include "splat/SplatSet.h"

namespace mrd::scan {

/// Lengths are in metres.
struct SplatBuildOptions {
    double voxelSize = 0.02;    ///< the cells' edge at first,
    double voxelStep = 0.005;   ///< which grows by this much whenever there are too many,
    double maxVoxelSize = 0.05; ///< up to this
    double nearDepth = 0.1;
    double farDepth = 5.0;
    uint32_t maxSplats = 600'000; ///< at least 1
    uint32_t minHits = 2;         ///< a cell with fewer samples is noise
    uint32_t frameStride = 1;
    uint64_t maxVoxels = 3'000'000; ///< occupied cells, while fusing
    float splatScale = 0.55f;       ///< of the final cell edge
    const std::atomic<bool>* cancel = nullptr;
    float opacity = 0.95f;
};

struct SplatBuildStats {
    uint32_t framesUsed = 0;
    uint32_t framesColoured = 0;
    double voxelSize = 0;
    uint64_t voxels = 0; ///< occupied, whether or not they became splats
};

/// Turns a scan into splats: its depth samples are gathered in a grid, and every cell that was hit
/// often enough becomes one round splat. A frame that can't be read is skipped, and one whose photo
/// can't is grey. `decoder` and `progress` (0 to 1) may be empty.
bool buildSplats(const std::string& folder, const ImageDecoder& decoder,
                 const SplatBuildOptions& options, SplatSet& out, std::string* error,
                 const std::function<void(float)>& progress = {}, SplatBuildStats* stats = nullptr);

} // namespace mrd::scan
