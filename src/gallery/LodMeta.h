#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "splat/Json.h"
#include "splat/Lod.h"

// The "tree" of "lod-meta.json": nodes with "children", whose "lods" name a run of splats in a
// chunk file for each level. A number out of range names no file, or no splats.
namespace mrd {

/// The runs of splats to keep, by the index of their chunk file.
using ChunkRanges = std::map<uint32_t, std::vector<SplatRange>>;

/// One level across all nodes.
struct WholeLevel {
    uint64_t count = 0;
    ChunkRanges ranges;
};

/// By level number. Whatever can't be read is passed over.
std::map<int32_t, WholeLevel> collectLodLevels(const JsonValue& tree);

/// The nodes that have levels. Empty unless the whole tree is well-formed: not too deep, every leaf
/// with a box and with levels from 0 to kMaxLodLevel, and none below another.
std::vector<LodLeaf> collectLodLeaves(const JsonValue& tree);

} // namespace mrd
