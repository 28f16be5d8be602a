/*
 * Reduces the wanted ranges of a chunk to sorted, disjoint runs, each knowing how many kept splats
 * precede it. keptIndices lists the splats from these runs, and locate maps a range of the chunk
 * to its place in the merged set.
 */
#include "gallery/ChunkCut.h"

#include <algorithm>
#include <numeric>

namespace mrd {
namespace {

uint64_t endOf(SplatRange range) {
    // Widened first, since a 32-bit sum could wrap.
    return uint64_t(range.offset) + range.count;
}

} // namespace

ChunkCut::ChunkCut(std::vector<SplatRange> ranges, uint32_t chunkSplats, uint32_t base)
    : base_(base) {
    uint64_t wanted = 0;
    for (const SplatRange& range : ranges) {
        wanted += range.count;
    }
    if (ranges.empty() || wanted == chunkSplats) ranges.assign(1, {0, chunkSplats});

    std::ranges::sort(ranges, {}, &SplatRange::offset);
    uint32_t covered = 0;
    for (const SplatRange& range : ranges) {
        // Starting at `covered` counts overlaps once: in a chunk of 100, {10, 20} and {20, 30}
        // become runs {10, 20} and {30, 20}, with 0 and 20 kept before them.
        const uint32_t begin = std::max(range.offset, covered);
        const auto end = uint32_t(std::min<uint64_t>(endOf(range), chunkSplats));
        if (begin >= end) continue;
        runs_.push_back({.range = {begin, end - begin}, .keptBefore = count_});
        count_ += end - begin;
        covered = end;
    }
}

std::vector<uint32_t> ChunkCut::keptIndices() const {
    std::vector<uint32_t> indices(count_);
    for (const Run& run : runs_) {
        const auto first = indices.begin() + run.keptBefore;
        std::iota(first, first + run.range.count, run.range.offset);
    }
    return indices;
}

LeafRange ChunkCut::locate(SplatRange range) const {
    const uint32_t first = keptBelow(range.offset);
    const uint32_t count = keptBelow(endOf(range)) - first;
    return count > 0 ? LeafRange{base_ + first, count} : LeafRange{};
}

uint32_t ChunkCut::keptBelow(uint64_t index) const {
    const auto run = std::ranges::partition_point(
        runs_, [=](const Run& earlier) { return endOf(earlier.range) <= index; });
    if (run == runs_.end()) return count_;
    // With those runs, index 35 gives 20 + 5 = 25; an index in a gap adds nothing.
    return run->keptBefore + uint32_t(index - std::min<uint64_t>(index, run->range.offset));
}

} // namespace mrd
