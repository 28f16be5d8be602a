/*
 * Picks a detail level for each leaf of a scene and lists the splats to draw. A priority queue
 * spends the budget greedily on refinements, ranked by distance and coarseness in logarithms. The
 * chosen levels become runs of indices in the merged set, which are written out whole or sampled
 * evenly when they are too many. That sampling is needed even within budget when leaves share
 * splats.
 */
#include "splat/Lod.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <queue>
#include <utility>

namespace mrd {
namespace {

// Above 1, so that its logarithm is positive and a coarser level comes sooner in the queue.
constexpr float kMinLevelWeight = 1.2f;
constexpr float kMinDistanceWeight = 0.1f;
constexpr double kMinDistance = 1e-6; // Stands for an eye inside the box, whose log is not finite.

/// The highest present level below `level`.
int32_t presentBelow(const LodLeaf& leaf, int32_t level) {
    // Passing the number of levels finds the coarsest one, and passing a chosen level finds the
    // next finer. The bound is tested first, so index -1 is never read.
    do {
        --level;
    } while (level > kNoLodLevel && !leaf.levels[level].present);
    return level;
}

/// Never NaN, which would break the queue's order: a NaN coordinate counts as inside.
double logDistance(const LodLeaf& leaf, Vec3 eye) {
    double squared = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double at = eye[axis];
        // 0.0 must stay first: max changes its pick only for a greater value, and no comparison
        // with NaN is true.
        const double gap = std::max({0.0, leaf.min[axis] - at, at - leaf.max[axis]});
        squared += gap * gap;
    }
    return std::log(std::max(std::sqrt(squared), kMinDistance));
}

/// The chosen runs that hold splats, cut where their indices would leave 32 bits.
std::vector<LeafRange> chosenRuns(const LodTree& tree, const LodChoice& choice) {
    std::vector<LeafRange> runs;
    for (size_t leaf = 0; leaf < std::min(choice.levels.size(), tree.ranges.size()); ++leaf) {
        const int32_t level = choice.levels[leaf];
        if (level == kNoLodLevel || level >= std::ssize(tree.ranges[leaf])) continue;
        LeafRange run = tree.ranges[leaf][level];
        // A run of 10 from 4294967290 is cut to 5. This also keeps first + count within 32 bits,
        // which selectLod relies on.
        run.count = std::min(run.count, std::numeric_limits<uint32_t>::max() - run.first);
        if (run.count > 0) runs.push_back(run);
    }
    return runs;
}

void listRuns(const std::vector<LeafRange>& runs, uint32_t* out) {
    for (const LeafRange& run : runs) {
        std::iota(out, out + run.count, run.first);
        out += run.count;
    }
}

/// Entry k is entry floor(k x total / kept) of the runs laid end to end, which are never spelled
/// out: overlapping leaves can make them far longer than the scene.
void sampleRuns(const std::vector<LeafRange>& runs, uint64_t total, uint64_t kept, uint32_t* out) {
    // Splits total / kept into whole and fractional steps, so no product can overflow. With 10
    // entries and 4 kept, both are 2, and the picks are 0, 2, 5 and 7. `kept` must not be 0.
    const uint64_t step = total / kept, stepRemainder = total % kept;
    uint64_t offset = 0, remainder = 0;
    for (const LeafRange& run : runs) {
        while (offset < run.count) {
            *out++ = run.first + static_cast<uint32_t>(offset);
            offset += step;
            remainder += stepRemainder;
            if (remainder >= kept) {
                remainder -= kept;
                ++offset;
            }
        }
        // Carries the rest of the step into the next run, so the spacing doesn't restart at each
        // leaf; a short run may give no entry.
        offset -= run.count;
    }
}

} // namespace

LodChoice chooseLeafLevels(const std::vector<LodLeaf>& leaves, Vec3 eye, const LodParams& params) {
    // In logarithms a level's factor becomes a subtraction. With a weight of 3, a leaf three times
    // as far but one level coarser ties, and the lower leaf index goes first.
    const double perLevel = std::log(std::max(params.levelWeight, kMinLevelWeight));
    const double bias = std::log(std::max(params.distanceWeight, kMinDistanceWeight));

    LodChoice choice{.levels = std::vector<int32_t>(leaves.size(), kNoLodLevel)};
    std::vector<double> logDistances(leaves.size());
    using Refinement = std::pair<double, uint32_t>; // Priority and leaf; the smallest goes first.
    std::priority_queue<Refinement, std::vector<Refinement>, std::greater<>> queue;
    // Records a level and queues the leaf's next refinement, if it has one. A leaf is popped
    // before it is settled again, so it has at most one entry in the queue.
    const auto settle = [&](uint32_t leaf, int32_t level) {
        choice.levels[leaf] = level;
        if (presentBelow(leaves[leaf], level) != kNoLodLevel) {
            queue.emplace(logDistances[leaf] - bias - (level - 1) * perLevel, leaf);
        }
    };

    for (uint32_t leaf = 0; leaf < leaves.size(); ++leaf) {
        const std::vector<LodLevel>& levels = leaves[leaf].levels;
        const int32_t coarsest = presentBelow(leaves[leaf], static_cast<int32_t>(levels.size()));
        if (coarsest == kNoLodLevel) continue;
        choice.total += levels[coarsest].count;
        logDistances[leaf] = logDistance(leaves[leaf], eye);
        settle(leaf, coarsest);
    }

    while (!queue.empty()) {
        const uint32_t leaf = queue.top().second;
        const std::vector<LodLevel>& levels = leaves[leaf].levels;
        const int32_t level = choice.levels[leaf], finer = presentBelow(leaves[leaf], level);
        // The total already includes the current level's count, so the subtraction can't wrap.
        const uint64_t total = choice.total - levels[level].count + levels[finer].count;
        if (total > params.budget) break;
        queue.pop();
        choice.total = total;
        settle(leaf, finer);
    }
    return choice;
}

LodChoice selectLod(const LodTree& tree, Vec3 eye, uint32_t budget,
                    std::vector<uint32_t>& indices) {
    LodChoice choice = chooseLeafLevels(tree.leaves, eye, {.budget = budget});
    const std::vector<LeafRange> runs = chosenRuns(tree, choice);

    uint64_t total = 0;
    uint32_t limit = 0;
    for (const LeafRange& run : runs) {
        total += run.count;
        // One past the highest index in use. Two leaves that both choose splats 0 to 99 give a
        // total of 200 but a limit of 100, so every second entry is kept.
        limit = std::max(limit, run.first + run.count);
    }
    // A budget of 0 sets no cap here, which leaves only the span of the runs.
    if (budget > 0) limit = std::min(limit, budget);

    indices.resize(std::min<uint64_t>(total, limit));
    if (total <= limit) {
        listRuns(runs, indices.data());
    } else {
        sampleRuns(runs, total, limit, indices.data());
    }
    return choice;
}

bool inverseTransformPoint(const Mat4& model, Vec3 point, Vec3& out) {
    Mat4 inverse;
    if (!invert(model, inverse)) return false;
    out = transformPoint(inverse, point);
    return true;
}

} // namespace mrd
