#pragma once

#include <cstdint>
#include <vector>

#include "base/Mat4.h"

// A level-of-detail scene is cut into leaves: boxes of space that each hold the same content at
// several levels, from 0, the finest, upwards. Boxes and eyes are in the scene's own space.
namespace mrd {

inline constexpr int32_t kMaxLodLevel = 32;
inline constexpr int32_t kNoLodLevel = -1;

/// One level of one leaf: a run of splats in a chunk file.
struct LodLevel {
    uint32_t file = 0;
    uint32_t offset = 0;
    uint32_t count = 0;
    bool present = false; ///< it exists; in a loaded scene, its splats are in the merged set

    bool operator==(const LodLevel&) const = default;
};

struct LodLeaf {
    Vec3 min;
    Vec3 max;
    std::vector<LodLevel> levels; ///< by level number; gaps are not present

    bool operator==(const LodLeaf&) const = default;
};

/// A run of splats in the merged set of a loaded scene.
struct LeafRange {
    uint32_t first = 0;
    uint32_t count = 0;

    bool operator==(const LeafRange&) const = default;
};

/// A run of splats in one chunk file.
struct SplatRange {
    uint32_t offset = 0;
    uint32_t count = 0;

    bool operator==(const SplatRange&) const = default;
};

/// Without leaves, the scene is an ordinary splat set.
struct LodTree {
    std::vector<LodLeaf> leaves;
    std::vector<std::vector<LeafRange>> ranges; ///< [leaf][level]; empty where not present
};

struct LodParams {
    uint64_t budget = 0; ///< the splat total that refinement may reach
    float distanceWeight = 5.0f;
    float levelWeight = 3.0f; ///< the factor in distance that one level of coarseness is worth
};

struct LodChoice {
    std::vector<int32_t> levels; ///< one a leaf; kNoLodLevel when it has none present
    uint64_t total = 0;          ///< splats of the chosen levels
};

/// Starts every leaf at its coarsest level, even when those alone pass the budget, and refines the
/// nearest and coarsest leaf one level at a time until the next step doesn't fit.
LodChoice chooseLeafLevels(const std::vector<LodLeaf>& leaves, Vec3 eye, const LodParams& params);

/// Chooses levels under `budget` and lists their splats in leaf order. The list is thinned evenly
/// to a budget above 0, and never gets longer than the set that the ranges span, however they
/// overlap. The choice's total is that before thinning.
LodChoice selectLod(const LodTree& tree, Vec3 eye, uint32_t budget, std::vector<uint32_t>& indices);

/// Takes a world position into the space of `model`. False, with `out` untouched, when it has no
/// inverse.
bool inverseTransformPoint(const Mat4& model, Vec3 point, Vec3& out);

} // namespace mrd
