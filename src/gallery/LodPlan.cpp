/*
 * Turns the text of lod-meta.json into the chunk files to download and the runs of splats to keep
 * of each. planLodDownload first tries planPerLeaf, which picks a level for each leaf as seen from
 * the scene's start, and turns to planWholeLevel when that yields no ranges. Both key their ranges
 * by file index, which is matched with "filenames" at the end.
 */
#include "gallery/LodPlan.h"

#include <algorithm>
#include <cinttypes>

#include "base/Text.h"
#include "gallery/LodMeta.h"

namespace mrd {
namespace {

CoordinateCorrection readCorrection(const JsonValue& root) {
    const JsonValue* correction = root.find("meridelCoordinateCorrection");
    return {
        .eulerDegrees = readPlacementVec3(jsonMember(correction, "eulerDegrees")).value_or(Vec3{}),
        .sourceIsLcc2 = jsonString(jsonMember(correction, "sourceFormat")) == "lcc2",
    };
}

std::string describeChoice(const LodChoice& choice, uint64_t loaded) {
    std::map<int32_t, size_t> leavesByLevel;
    for (const int32_t level : choice.levels) {
        // A leaf without a level still counts as a leaf: levels 0, 0, 2 and none give "4 leaves
        // (level 0 2, level 2 1)".
        if (level != kNoLodLevel) ++leavesByLevel[level];
    }
    std::string levels;
    for (const auto& [level, leaves] : leavesByLevel) {
        levels += format("%slevel %d %zu", levels.empty() ? "" : ", ", level, leaves);
    }
    return format("per-leaf levels: %" PRIu64 " splats from %zu leaves (%s); %" PRIu64
                  " loaded with the coarser levels",
                  choice.total, choice.levels.size(), levels.c_str(), loaded);
}

// Empty, with `plan` untouched, when the leaves yield nothing to download.
ChunkRanges planPerLeaf(std::vector<LodLeaf> leaves, Vec3 start, uint32_t budget, LodPlan& plan) {
    Vec3 eye;
    // The eye is needed in the space of the leaves' boxes, before the model matrix. A matrix
    // without an inverse leads to a whole level instead.
    if (!inverseTransformPoint(plan.model, start, eye)) return {};
    const LodChoice choice = chooseLeafLevels(leaves, eye, {.budget = budget});

    // The coarser levels come too: the draw list falls back to them as the eye moves away.
    ChunkRanges ranges;
    uint64_t loaded = 0;
    for (size_t i = 0; i < leaves.size(); ++i) {
        for (int32_t number = 0; LodLevel & level : leaves[i].levels) {
            // With level 1 chosen, 0 is dropped, and 1 and above stay if they have splats. The
            // increment stands left of the && so that it happens for every level.
            level.present &= number++ >= choice.levels[i] && level.count > 0;
            if (!level.present) continue;
            ranges[level.file].push_back({level.offset, level.count});
            loaded += level.count;
        }
    }
    if (ranges.empty()) return {};
    plan.leaves = std::move(leaves);
    plan.detail = describeChoice(choice, loaded);
    return ranges;
}

ChunkRanges planWholeLevel(const std::map<int32_t, WholeLevel>& levels, uint32_t budget,
                           LodPlan& plan) {
    const auto fits = [=](const auto& level) { return level.second.count <= budget; };
    // The map runs from finest to coarsest and must not be empty. The search leaves out the last
    // level, so that "not found" is the coarsest one: counts of 900, 400 and 100 give the second
    // for a budget of 500, and the third for 50.
    const auto& [number, level] = *std::find_if(levels.begin(), std::prev(levels.end()), fits);
    plan.detail = format("whole level %d of %zu", number, levels.size());
    return level.ranges;
}

} // namespace

bool planLodDownload(std::string_view lodMeta, const SceneInfo& info, uint32_t budget,
                     LodPlan& plan, std::string* error) {
    JsonValue root;
    if (std::string why; !parseJson(lodMeta, root, &why)) {
        return fail(error, "lod-meta.json: " + why);
    }
    const JsonValue* names = root.find("filenames");
    const JsonValue* tree = root.find("tree");
    if (!names || names->type != JsonValue::Array || !tree) {
        return fail(error, "lod-meta.json lacks filenames or tree");
    }
    const std::map<int32_t, WholeLevel> levels = collectLodLevels(*tree);
    if (levels.empty()) return fail(error, "lod-meta.json has no levels");

    // Set before planPerLeaf, which reads the model. This also clears the chunks of an earlier
    // plan.
    plan = {.model = sceneModelMatrix(info.placement, readCorrection(root))};
    ChunkRanges chunks =
        planPerLeaf(collectLodLeaves(*tree), info.start.value_or(Vec3{}), budget, plan);
    if (chunks.empty()) chunks = planWholeLevel(levels, budget, plan);

    for (auto& [file, ranges] : chunks) {
        // An index that was out of range was read as UINT32_MAX, and is turned away here.
        if (file >= names->items.size() || names->items[file].type != JsonValue::String) {
            return fail(error, "lod-meta.json names a missing file");
        }
        plan.chunks.push_back({file, names->items[file].stringValue, std::move(ranges)});
    }
    return true;
}

} // namespace mrd
