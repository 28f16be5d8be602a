/*
 * Turns a folder of downloaded files into one set of splats in memory. loadFetchedScene reads the
 * folder's description first, and its kind decides the path: a plain scene is one file, thinned to
 * the budget, while one with levels of detail has its chunks merged one by one. The ChunkCut kept
 * for each chunk then tells locateLevels where the levels ended up in the merged set.
 * applyLodBudget may afterwards cut such a scene down to a plain one.
 */
#include "gallery/FetchedScene.h"

#include <algorithm>
#include <map>

#include "base/Files.h"
#include "base/Text.h"
#include "gallery/AssetUrl.h"
#include "gallery/CachedScene.h"
#include "gallery/ChunkCut.h"
#include "splat/Sog.h"
#include "splat/SplatFile.h"

namespace mrd {
namespace {

/// About 4 GB, and many times what any budget asks for.
constexpr uint64_t kMaxMergedSplats = uint64_t(1) << 26;

using ChunkCuts = std::map<uint32_t, ChunkCut>;

// Whatever is neither Sog nor Ply counts as Splat, so a Lod scene must be branched off before this
// is asked.
SplatFormat formatOf(SceneKind kind) {
    if (kind == SceneKind::Sog) return SplatFormat::Sog;
    return kind == SceneKind::Ply ? SplatFormat::Ply : SplatFormat::Splat;
}

bool loadChunk(const std::string& folder, const std::string& path, const ImageDecoder& decoder,
               SplatSet& chunk, std::string* error) {
    const std::string metaPath = folder + "/" + path;
    std::string meta;
    if (!readFile(metaPath, meta, kMaxSogMetaBytes)) return fail(error, "can't read " + path);

    const auto readTexture = [&](const std::string& name, uint64_t maxBytes,
                                 std::vector<uint8_t>& bytes) {
        // The meta names its textures, so a name counts only as a file beside the meta:
        // "f/3/meta.json" looks in "f/3/". An empty result reads nothing.
        const std::string file = safeFileName(name);
        return !file.empty() &&
               readFile(metaPath.substr(0, metaPath.rfind('/') + 1) + file, bytes, maxBytes);
    };
    std::string why;
    return loadSogMeta(meta, readTexture, decoder, chunk, &why) || fail(error, path + ": " + why);
}

// One at a time, so that only the merged set and one chunk are in memory together.
bool mergeChunks(const std::string& folder, const std::vector<CachedFile>& files,
                 const ImageDecoder& decoder, SplatSet& merged, ChunkCuts& cuts,
                 std::string* error) {
    for (const CachedFile& file : files) {
        SplatSet chunk;
        if (!loadChunk(folder, file.path, decoder, chunk, error)) return false;
        // Must come before the append, while merged.count is still the index that the chunk's
        // first splat will get.
        ChunkCut cut(file.ranges, chunk.count, merged.count);
        // Added in 64 bits so that the sum can't wrap below the bound, and judged before the
        // merged set grows.
        if (uint64_t(merged.count) + cut.count() > kMaxMergedSplats) {
            return fail(error, "the scene has too many splats");
        }
        if (cut.count() < chunk.count) chunk = subsetSplats(chunk, cut.keptIndices());
        if (merged.count == 0) {
            merged = std::move(chunk);
        } else {
            merged.append(chunk);
        }
        // A file whose path gives no index still adds its splats, but no level can refer to them.
        if (const std::optional<uint32_t> index = chunkIndexOfPath(file.path)) {
            cuts.insert_or_assign(*index, std::move(cut));
        }
    }
    return merged.count > 0 || fail(error, "the scene has no splats");
}

// Without a single level to draw from, the splats are better shown as a plain scene.
LodTree locateLevels(std::vector<LodLeaf> leaves, const ChunkCuts& cuts) {
    LodTree tree{.leaves = std::move(leaves)};
    bool anyPresent = false;
    // Every leaf gets an entry and every level a range, even an absent one, so that both lists
    // keep the same indices.
    for (LodLeaf& leaf : tree.leaves) {
        std::vector<LeafRange>& ranges = tree.ranges.emplace_back();
        for (LodLevel& level : leaf.levels) {
            const auto cut = level.present ? cuts.find(level.file) : cuts.end();
            ranges.push_back(cut != cuts.end() ? cut->second.locate({level.offset, level.count})
                                               : LeafRange{});
            level.count = ranges.back().count;
            level.present = level.count > 0;
            anyPresent |= level.present;
        }
    }
    if (!anyPresent) return {};
    return tree;
}

} // namespace

bool loadFetchedScene(const std::string& folder, const ImageDecoder& decoder, uint32_t budget,
                      FetchedScene& out, std::string* error) {
    CachedScene cached;
    if (!readSceneTxt(folder, cached, error)) return false;
    // Replaces all of `out`, so no splats or levels of an earlier scene remain.
    out = {.model = cached.model,
           .hasStart = cached.start.has_value(),
           .start = cached.start.value_or(Vec3{}),
           .title = std::move(cached.title),
           .detail = std::move(cached.detail)};
    if (cached.kind != SceneKind::Lod) {
        return loadSplatFile(folder + "/" + cached.files.front().path, formatOf(cached.kind),
                             decoder, {.maxSplats = budget}, out.splats, &out.totalSplats, error);
    }

    ChunkCuts cuts;
    if (!mergeChunks(folder, cached.files, decoder, out.splats, cuts, error)) return false;
    out.totalSplats = out.splats.count;
    out.lod = locateLevels(std::move(cached.leaves), cuts);
    // Only without leaves: thinning would move the splats that the leaves' ranges point to.
    if (out.lod.leaves.empty()) out.splats.thinTo(budget);
    return true;
}

void applyLodBudget(FetchedScene& scene, uint32_t budget) {
    if (scene.lod.leaves.empty()) return;
    Vec3 eye;
    // The start is in world space, so it is taken back through the model's transform; without one,
    // the world's origin serves.
    inverseTransformPoint(scene.model, scene.hasStart ? scene.start : Vec3{}, eye);
    std::vector<uint32_t> indices;
    selectLod(scene.lod, eye, budget, indices);
    // Keeps the chosen splats in the order they had in the merged set.
    std::ranges::sort(indices);
    scene.splats = subsetSplats(scene.splats, indices);
    // The ranges index the uncut set, so they must go with it; a second call then does nothing.
    scene.lod = {};
}

} // namespace mrd
