// "scene.txt", and the ranges and leaves in it applied to chunks of a made-up size.

#include "Fuzzer.h"
#include "gallery/CachedScene.h"
#include "gallery/ChunkCut.h"

namespace mrd::fuzz {
namespace {

constexpr uint32_t kChunkSplats = 100;
constexpr uint32_t kBase = 1000;

// Checks that the splats kept from a chunk are in order, and that each leaf level is mapped to
// splats of its own.
void checkCut(const CachedFile& file, const std::vector<LodLeaf>& leaves) {
    const ChunkCut cut(file.ranges, kChunkSplats, kBase);
    const std::vector<uint32_t> kept = cut.keptIndices();
    for (size_t i = 0; i < kept.size(); ++i) {
        // Strictly rising indices also prove that overlapping ranges, such as the seed's 0:10 and
        // 5:10, keep no splat twice.
        assert(kept[i] < kChunkSplats && (i == 0 || kept[i] > kept[i - 1]));
    }
    for (const LodLeaf& leaf : leaves) {
        for (const LodLevel& level : leaf.levels) {
            const LeafRange range = cut.locate({level.offset, level.count});
            if (range.count == 0) continue;
            // Located ranges count from kBase, which is taken off to index `kept`. As `kept`
            // rises, its first and last entries bound those between.
            const uint32_t first = kept.at(range.first - kBase);
            const uint32_t last = kept.at(range.first - kBase + range.count - 1);
            // Subtracting avoids the sum of offset and count, which could wrap in 32 bits.
            assert(first >= level.offset && last - level.offset < level.count);
        }
    }
}

} // namespace

std::vector<std::string> seeds() {
    return {
        "kind=lod\ntitle=A\nmodel=1 0 0 0 0 -1 0 0 0 0 -1 0 0 0 0 1\nstart=0.5 1e-9 3\n"
        "detail=d\nfile=chunks/0/meta.json 0:10 5:10 90:4294967295\n"
        "leaf=0 0 0 1 1 1 0:5:10 1:0:0 0:95:50\n",
        "kind=sog\nfile=scene.sog\n"};
}

void run(std::string_view input) {
    CachedScene scene;
    if (!parseSceneTxt(input, scene)) return;
    for (const CachedFile& file : scene.files) {
        assert(!file.path.starts_with('/') && file.path.find("..") == std::string::npos);
    }
    checkCut(scene.files.front(), scene.leaves);

    // The input may spell a value differently, so text is compared only after formatting.
    const std::string text = formatSceneTxt(scene);
    CachedScene again;
    assert(parseSceneTxt(text, again) && formatSceneTxt(again) == text);
}

} // namespace mrd::fuzz
