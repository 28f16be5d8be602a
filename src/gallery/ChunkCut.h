#pragma once

#include <cstdint>
#include <vector>

#include "splat/Lod.h"

namespace mrd {

/// Which splats of a chunk file are kept, and where they come to lie in the merged set.
class ChunkCut {
public:
    /// `ranges` may overlap and pass the chunk's end. Without any, or when they add up to the
    /// chunk, it is kept whole. `base` is the number of splats merged before it.
    ChunkCut(std::vector<SplatRange> ranges, uint32_t chunkSplats, uint32_t base);

    uint32_t count() const { return count_; }

    /// Within the chunk, ascending.
    std::vector<uint32_t> keptIndices() const;

    /// Where the kept splats of a range of the chunk lie; never in another chunk.
    LeafRange locate(SplatRange range) const;

private:
    struct Run {
        SplatRange range;
        uint32_t keptBefore = 0;
    };

    uint32_t keptBelow(uint64_t index) const;

    std::vector<Run> runs_; // ascending and disjoint
    uint32_t count_ = 0;
    uint32_t base_;
};

} // namespace mrd
