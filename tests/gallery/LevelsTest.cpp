// Planning the download of a level-of-detail scene, and loading it back.

#include <gmock/gmock.h>

#include <filesystem>

#include "base/Files.h"
#include "base/Text.h"
#include "gallery/FetchedScene.h"
#include "gallery/LodPlan.h"
#include "platform/Services.h"
#include "scenes/SeededScene.h"
#include "scenes/Writers.h"
#include "splat/Sog.h"
#include "support/TempFolder.h"

namespace mrd {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

// A leaf at depth `z` of the scene's own space, with 100 splats in file 0 and 10 in file 1.
std::string leaf(int index, int z, const std::string& more = "") {
    // The index sets the offsets, so neighbouring leaves have adjoining ranges: leaf 1 has 100:100
    // in file 0 and 10:10 in file 1. Level 1 is left out, and must stay a gap.
    return format(
        R"({"bound":{"min":[0,0,%d],"max":[1,1,%d]},"lods":{)"
        R"("0":{"file":0,"offset":%d,"count":100},"2":{"file":1,"offset":%d,"count":10}}%s})",
        z, z + 1, index * 100, index * 10, more.c_str());
}

// The third file name is a number, so file 2 is in the list but names nothing.
std::string lodMeta(const std::string& nodes, const std::string& more = "") {
    return R"({"filenames":["fine","coarse",7],"tree":{"lods":{},"children":[)" + nodes + "]}" +
           more + "}";
}

// "name offset:count …" for each chunk, or the error.
std::string plan(const std::string& text, uint32_t budget, LodPlan& out,
                 const SceneInfo& info = {}) {
    std::string summary;
    if (!planLodDownload(text, info, budget, out, &summary)) return summary;
    for (const LodPlan::Chunk& chunk : out.chunks) {
        summary += chunk.name;
        for (const SplatRange& range : chunk.ranges) {
            summary += format(" %u:%u", range.offset, range.count);
        }
        summary += ";";
    }
    return summary;
}

TEST(LodPlan, RefinesAroundTheStartAndKeepsTheCoarserLevels) {
    const std::string leaves = leaf(0, -50) + "," + leaf(1, 50);
    const SceneInfo info{.start = Vec3{0, 0, -50}}; // the half turn puts it in the second leaf
    LodPlan out;
    // Both leaves at their coarsest take 20 splats. Refining the second gives 100 + 10 = 110,
    // within 150; refining both would take 200. The budget is for what is shown, so the coarse
    // ranges that come along, 120 in all, don't count against it.
    EXPECT_EQ(plan(lodMeta(leaves), 150, out, info), "fine 100:100;coarse 0:10 10:10;");
    EXPECT_EQ(out.detail,
              "per-leaf levels: 110 splats from 2 leaves (level 0 1, level 2 1); "
              "120 loaded with the coarser levels");
    // Level 0 of the first leaf is known but not downloaded, which its false records; level 1
    // doesn't exist.
    EXPECT_THAT(out.leaves[0].levels,
                ElementsAre(LodLevel{0, 0, 100, false}, LodLevel{}, LodLevel{1, 0, 10, true}));

    // Either correction cancels the half turn, so the same start now lies in the first leaf.
    for (const char* correction : {R"({"sourceFormat":"lcc2"})", R"({"eulerDegrees":[0,180,0]})"}) {
        const std::string more = std::string(R"(,"meridelCoordinateCorrection":)") + correction;
        EXPECT_EQ(plan(lodMeta(leaves, more), 150, out, info), "fine 0:100;coarse 0:10 10:10;");
    }
    // Even a budget of nothing gets the coarsest level, so there is something to show.
    EXPECT_EQ(plan(lodMeta(leaves), 0, out, info), "coarse 0:10 10:10;");
}

TEST(LodPlan, FallsBackToAWholeLevelWithoutLeaves) {
    // A node with levels and children is no leaf, so the levels can't be chosen place by place.
    // Level 0 then takes 200 splats in all, which fits a budget of 200 but not of 199.
    const std::string nested = lodMeta(leaf(0, 0, R"(,"children":[)" + leaf(1, 0) + "]"));
    LodPlan out;
    EXPECT_EQ(plan(nested, 200, out), "fine 0:100 100:100;");
    EXPECT_EQ(out.detail, "whole level 0 of 2");
    EXPECT_EQ(plan(nested, 199, out), "coarse 0:10 10:10;");
    EXPECT_EQ(plan(nested, 0, out), "coarse 0:10 10:10;");
    // A scale of 0 can't be inverted, so the start has no place in the scene's own space.
    EXPECT_EQ(plan(lodMeta(leaf(0, 0)), 500, out, {.placement = {.scale = {1, 0, 1}}}),
              "fine 0:100;");

    const std::string bound = R"("bound":{"min":[0,0,0],"max":[1,1,1]})";
    // In turn: no bound, a level number too high, a negative one that would be 0 in 32 bits, and a
    // count far out of range. The numbers are forced into 32 bits: an offset of -1 becomes
    // 4294967295, 5.9 becomes 5 and 1e30 becomes 0.
    const std::pair<std::string, std::string> cases[] = {
        {R"("lods":{"0":{"file":1,"count":5}})", "coarse 0:5;"},
        {bound + R"(,"lods":{"33":{"file":1,"count":5}})", "coarse 0:5;"},
        {bound + R"(,"lods":{"-4294967296":{"file":1,"offset":-1,"count":5.9}})",
         "coarse 4294967295:5;"},
        {bound + R"(,"lods":{"0":{"file":1,"count":1e30}})", "coarse 0:0;"},
    };
    for (const auto& [node, expected] : cases) {
        EXPECT_EQ(plan(lodMeta("{" + node + "}"), 100, out), expected);
        EXPECT_THAT(out.leaves, IsEmpty()) << node;
    }
}

TEST(LodPlan, RefusesWhatNamesNothing) {
    std::string deep = leaf(0, 0);
    // Wraps the leaf in 64 more nodes, deeper than the plan follows, so its levels go unseen.
    for (int depth = 1; depth < 65; ++depth) {
        deep = R"({"children":[)" + deep + "]}";
    }
    // A file given as text counts as no level. 4294967296 would be file 0 if it were cut to 32
    // bits, and must be reported as missing instead.
    const std::pair<std::string, std::string> cases[] = {
        {"<html>", "lod-meta.json: JSON: "},
        {R"({"filenames":{},"tree":{}})", "lod-meta.json lacks filenames or tree"},
        {lodMeta(R"({"lods":{"0":{"file":"0"}}})"), "lod-meta.json has no levels"},
        {lodMeta(deep), "lod-meta.json has no levels"},
        {lodMeta(R"({"lods":{"0":{"file":2}}})"), "lod-meta.json names a missing file"},
        {lodMeta(R"({"lods":{"0":{"file":4294967296}}})"), "lod-meta.json names a missing file"},
    };
    for (const auto& [text, error] : cases) {
        LodPlan out;
        EXPECT_THAT(plan(text, 100, out), StartsWith(error));
    }
}

/// Two chunks of 20 splats, whose x is their index, plus 100 in the second.
class LodLoad : public testing::Test {
protected:
    LodLoad() {
        for (const int chunk : {0, 1}) {
            SplatSet set = scenes::makeSeededScene({.splats = 20});
            for (uint32_t i = 0; i < set.count; ++i) {
                // The x survives loading closely enough to be rounded back to this number, so a
                // test can tell which splats were kept: 105 is splat 5 of the second chunk.
                set.positions[3 * i] = float(100 * chunk + i);
            }
            for (const auto& [name, bytes] : scenes::writeSog(set, scenes::SogVersion::V2)) {
                folder.write(format("chunks/%d/%s", chunk, name.c_str()), bytes);
            }
        }
    }

    // Rewrites scene.txt only; the chunks stay as they are. The ranges are offset:count pairs
    // after a file's name, and a file without any is loaded whole.
    bool load(const std::string& first, const std::string& second, const std::string& leaves = "",
              uint32_t budget = 0) {
        folder.write("scene.txt", "kind=lod\nfile=chunks/0/meta.json " + first +
                                      "\nfile=chunks/1/meta.json " + second + "\n" + leaves);
        return loadFetchedScene(folder.path(), quest::makeDecoder(0, 0), budget, scene, &error);
    }

    std::vector<int> splats() const {
        std::vector<int> indices;
        for (uint32_t i = 0; i < scene.splats.count; ++i) {
            indices.push_back(int(std::lround(scene.splats.positions[3 * i])));
        }
        return indices;
    }

    const test::TempFolder folder;
    FetchedScene scene;
    std::string error;
};

TEST_F(LodLoad, KeepsEachSplatOfTheRangesOnceAndThinsAWholeLevel) {
    // In the first chunk 18:9 is cut at the end to 18 and 19, and the others overlap to 2 to 5:
    // six splats. In the second, 1:4294967295 leaves 19 and 30:21 starts past the end. Added in 32
    // bits, those counts make 20, the size of the chunk.
    ASSERT_TRUE(load("18:9 3:3 2:2 4:1", "1:4294967295 30:21", "", 0)) << error;
    EXPECT_EQ(scene.splats.count, 6u + 19u)
        << "counts that wrap to the chunk's don't keep it whole";

    ASSERT_TRUE(load("18:9 3:3 2:2 4:1", "0:4", "", 4)) << error;
    // The ten splats loaded are 2 3 4 5 18 19 100 101 102 103. Thinning to four takes every 2.5th,
    // at places 0, 2, 5 and 7.
    EXPECT_THAT(splats(), ElementsAre(2, 4, 19, 101));
    EXPECT_EQ(scene.totalSplats, 10u);
    EXPECT_THAT(scene.lod.leaves, IsEmpty());
}

TEST_F(LodLoad, LevelsStayWithinTheirChunk) {
    // After the two corners come the leaf's levels, as chunk:offset:count. The second leaf names a
    // chunk that isn't there, a start past the end, a good range and an empty one.
    const std::string leaves =
        "leaf=0 0 0 1 1 1 0:17:50 1:5:2\n"
        "leaf=0 0 9 1 1 9 7:0:5 0:20:5 0:2:3 1:0:0\n";
    ASSERT_TRUE(load("17:50 2:3", "", leaves, 1)) << error;
    // 6 + 20 splats: with leaves, the budget of 1 doesn't thin anything while loading.
    EXPECT_EQ(scene.splats.count, 26u);
    // These ranges count in the loaded splats, where the first chunk holds 2 3 4 17 18 19. Its
    // splat 17 is therefore at 3, and splat 5 of the second chunk at 6 + 5 = 11.
    EXPECT_THAT(scene.lod.ranges,
                ElementsAre(ElementsAre(LeafRange{3, 3}, LeafRange{11, 2}),
                            ElementsAre(LeafRange{}, LeafRange{}, LeafRange{0, 3}, LeafRange{})));
    EXPECT_EQ(scene.lod.leaves[0].levels[0], (LodLevel{0, 17, 3, true}));
    EXPECT_FALSE(scene.lod.leaves[1].levels[1].present);

    // The first leaf can have three splats or two, the second only three. 3 + 3 is over 5, so the
    // first falls back to 105 and 106.
    applyLodBudget(scene, 5);
    EXPECT_THAT(splats(), ElementsAre(2, 3, 4, 105, 106));
    EXPECT_THAT(scene.lod.leaves, IsEmpty());

    // Nothing is kept of the first chunk, which is not the same as all of it.
    ASSERT_TRUE(load("25:5", "", leaves)) << error;
    // With the first chunk empty the second starts at 0, so its splat 5 is at 5 and no longer at
    // 11.
    EXPECT_THAT(scene.lod.ranges[0], ElementsAre(LeafRange{}, LeafRange{5, 2}));
}

TEST_F(LodLoad, SaysWhatIsMissing) {
    // 20:1 starts just past the last splat, and 0:0 is a range of nothing, not the whole chunk.
    EXPECT_FALSE(load("20:1", "0:0"));
    EXPECT_EQ(error, "the scene has no splats");
    EXPECT_FALSE(load("", "", "file=chunks/2/meta.json"));
    EXPECT_EQ(error, "can't read chunks/2/meta.json");
    // Only the second chunk is damaged, and the error has to say which one it was.
    folder.write("chunks/1/quats.webp", "broken");
    EXPECT_FALSE(load("", ""));
    EXPECT_THAT(error, StartsWith("chunks/1/meta.json: SOG: "));
    EXPECT_FALSE(loadFetchedScene(folder / "chunks", {}, 0, scene, &error));
    EXPECT_EQ(error, "no scene.txt in " + folder / "chunks");
}

TEST_F(LodLoad, ReadsNoPictureOrBundleLargerThanItsReaderTakes) {
    // Sparse files, which take no room, but read whole would take as much memory.
    std::filesystem::resize_file(toPath(folder / "chunks/1/quats.webp"), kMaxPictureFileBytes + 1);
    EXPECT_FALSE(load("", ""));
    EXPECT_EQ(error, "chunks/1/meta.json: SOG: the picture quats.webp can't be read");

    // From here on the same folder describes a single bundle, which has a limit of its own.
    folder.write("scene.txt", "kind=sog\nfile=scene.sog\n");
    std::filesystem::resize_file(toPath(folder.write("scene.sog", "")), kMaxSogBundleBytes + 1);
    EXPECT_FALSE(loadFetchedScene(folder.path(), quest::makeDecoder(0, 0), 0, scene, &error));
    EXPECT_EQ(error, "SOG: the file " + folder / "scene.sog" + " can't be read");
}

} // namespace
} // namespace mrd
