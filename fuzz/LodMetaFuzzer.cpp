/*
 * Plans a download from arbitrary metadata and checks that the plan agrees with itself: its chunks
 * are in file order, and each level marked present can be traced from its leaf to a chunk and a
 * range there.
 */
#include <algorithm>

#include "Fuzzer.h"
#include "gallery/LodPlan.h"

namespace mrd::fuzz {

std::vector<std::string> seeds() {
    return {R"({"filenames":["0/meta.json","1/meta.json"],"tree":{"children":[
                {"bound":{"min":[0,0,0],"max":[1,1,1]},
                 "lods":{"0":{"file":0,"offset":0,"count":900},"2":{"file":1,"count":9}}},
                {"bound":{"min":{"x":5},"max":[6,1,1]},"children":[{}],
                 "lods":{"1":{"file":0,"offset":900,"count":4e9},"2":{"file":1,"count":9}}}]},
                "meridelCoordinateCorrection":{"eulerDegrees":[90,0,0],"sourceFormat":"lcc2"}})",
            R"({"filenames":["a"],"tree":{"lods":{"-1":{"file":0,"offset":-1,"count":1e30}}}})"};
}

void run(std::string_view input) {
    LodPlan plan;
    if (!planLodDownload(input, {.start = Vec3{1, 2, 3}}, 1000, plan)) return;
    assert(!plan.chunks.empty());
    assert(std::ranges::is_sorted(plan.chunks, {}, &LodPlan::Chunk::file));

    // Whatever a leaf may be drawn from is downloaded, and leaves always have something to draw.
    bool anyPresent = false;
    for (const LodLeaf& leaf : plan.leaves) {
        // Levels count from 0, hence one more than the highest.
        assert(leaf.levels.size() <= kMaxLodLevel + 1);
        for (const LodLevel& level : leaf.levels) {
            if (!level.present) continue;
            anyPresent = true;
            // This finds the first chunk of the file, so a file's ranges can't be spread over
            // several chunks.
            const auto chunk = std::ranges::find(plan.chunks, level.file, &LodPlan::Chunk::file);
            assert(chunk != plan.chunks.end());
            // The range must be listed exactly: 0 to 900 merged into a longer range wouldn't
            // count.
            assert(std::ranges::count(chunk->ranges, SplatRange{level.offset, level.count}) > 0);
        }
    }
    assert(anyPresent || plan.leaves.empty());
}

} // namespace mrd::fuzz
