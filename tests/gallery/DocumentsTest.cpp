/*
 * Checks how the catalog, a scene's JSON and scene.txt become structures, and how scene.txt is
 * written. Most cases are short JSON fragments, which infoOf wraps in braces and parses, so that
 * one table can try many combinations of members. Wrong types are mixed in with good values to
 * show which ones are passed over and what takes their place. Failed parses are given structures
 * that already hold data, which must come through unchanged.
 */
#include <gmock/gmock.h>

#include <tuple>

#include "gallery/CachedScene.h"
#include "gallery/Catalog.h"
#include "gallery/SceneInfo.h"

namespace mrd {
namespace {

using quest::CatalogEntry;
using testing::StartsWith;

// The ids in the test are single letters, so joining them without a separator shows the whole
// order in one string.
std::string idsOf(const std::vector<CatalogEntry>& entries) {
    std::string ids;
    for (const CatalogEntry& entry : entries) {
        ids += entry.id;
    }
    return ids;
}

// A parse that fails marks the test as failed but doesn't stop it; the caller then gets whatever
// info holds.
SceneInfo infoOf(const std::string& members) {
    SceneInfo info;
    EXPECT_TRUE(parseSceneInfo("{" + members + "}", info)) << members;
    return info;
}

TEST(Catalog, KeepsUsableEntriesInOrder) {
    std::vector<CatalogEntry> entries;
    ASSERT_TRUE(quest::parseCatalog(
        R"({"splats":[7, {"id":""}, {"id":"a/b"}, {"id":".."}, {"id":"."},
            {"id":"a", "views":"12", "featured":1, "name":" \t", "createdAt":"2025-05"},
            {"id":"b", "views":-5, "createdAt":"2025-05", "name":" two\nlines  "},
            {"id":"c", "views":12.9, "createdAt":"2025-04", "ownerDisplayName":")" +
            std::string(59, 'o') + R"(é"},
            {"id":"d", "views":12, "createdAt":"2025-04-30"},
            {"id":"e", "views":1e300},
            {"id":"f", "views":3, "featured":true}]})",
        entries));
    // The featured f leads, then views decide: e's are clamped, d and c both have 12, and a and b
    // count as 0. The later date puts d before c. The featured value 1 in a isn't a boolean, so it
    // doesn't lift the entry.
    ASSERT_EQ(idsOf(entries), "fedcab");
    EXPECT_EQ(entries[1].views, UINT64_MAX);
    // The é takes two bytes, so the name has 61. The cut falls between characters: one byte more
    // would have left half of the é.
    EXPECT_EQ(entries[3].ownerDisplayName, std::string(59, 'o'));
    // A name of blanks alone counts as none. In the next one the line break becomes a blank and
    // the trailing blanks go, but the leading one stays.
    EXPECT_EQ(entries[4].name, "Untitled scene");
    EXPECT_EQ(entries[5].name, " two lines");
    // Sorted by date, newest first. Dates compare as text, so 2025-05 precedes 2025-04-30, which
    // precedes the shorter 2025-04; f and e have no date and come last.
    quest::sortCatalog(entries, true);
    EXPECT_EQ(idsOf(entries), "abdcfe");

    // A known id yields its own entry whatever title is passed; an unknown one takes that title,
    // or the id itself when the title is empty.
    EXPECT_EQ(quest::entryForScene(entries, "b", "other").name, " two lines");
    EXPECT_EQ(quest::entryForScene(entries, "z", "other").name, "other");
    EXPECT_EQ(quest::entryForScene(entries, "z", "").name, "z");

    std::string error;
    EXPECT_FALSE(quest::parseCatalog("[]", entries, &error));
    EXPECT_EQ(error, "the catalog has no scenes");
    EXPECT_FALSE(quest::parseCatalog("{", entries, &error));
    EXPECT_THAT(error, StartsWith("the catalog didn't read: JSON: "));
    // Neither failed parse touched the six entries of the earlier one.
    EXPECT_EQ(entries.size(), 6u);
}

TEST(Catalog, FormatsViews) {
    // The unrounded value picks the form: 9999 is below 10,000, so it keeps a decimal and rounds
    // to 10.0k, while 25,400 has none.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 views"},           {1, "1 view"},         {999, "999 views"},
        {1000, "1.0k views"},     {9999, "10.0k views"}, {25'400, "25k views"},
        {1'500'000, "1.5M views"}};
    for (const auto& [views, text] : cases) {
        EXPECT_EQ(quest::formatViews(views), text);
    }
}

// Members that name a format beat the general ones, whose format comes from the extension, with
// escapes decoded and the query ignored. An object in data replaces the outer members; text there
// doesn't. The reason lists the unreadable extensions in lower case, and an escaped question mark
// ends the path too, so no part of a token shows up as one.
TEST(SceneInfo, ChoosesTheBestFile) {
    using enum SceneKind;
    // The expected text is the URL, or the reason when there is none.
    const std::tuple<std::string, SceneKind, std::string> cases[] = {
        {R"("sogModelUrl":"s", "lodMetaUrl":"l")", Lod, "l"},
        {R"("sogModelUrl":"", "sogUrl":"s", "loadedModelUrl":"lod-meta.json")", Sog, "s"},
        {R"("splatUrl":"a/lod-meta.json?x=.ply")", Lod, "a/lod-meta.json?x=.ply"},
        {R"("loadedModelUrl":"a%2Fb%2ESOG", "compressedPlyUrl":"c.ply")", Sog, "a%2Fb%2ESOG"},
        {R"("loadedModelUrl":"a.splat", "compressedPlyUrl":"c.compressed.ply")", Ply,
         "c.compressed.ply"},
        {R"("loadedModelUrl":"a.ply", "splatUrl":"b.sog")", Ply, "a.ply"},
        {R"("data":{"splatUrl":"a.splat"}, "sogUrl":"s")", Splat, "a.splat"},
        {R"("data":"text", "sogUrl":"s")", Sog, "s"},
        {R"("loadedModelUrl":"a.XYZ?t=1.2", "compressedPlyUrl":"b.spz")", None, "spz, xyz"},
        {R"("loadedModelUrl":"a.spz%3Fmd_access%3Dx.secret")", None, "spz"},
        {R"("loadedModelUrl":"nothing")", None, "an unknown format"},
        {R"("loadedModelUrl":7)", None, "no splat file"},
    };
    for (const auto& [members, kind, text] : cases) {
        const SceneInfo info = infoOf(members);
        EXPECT_EQ(info.kind, kind) << members;
        // Joining the two also catches a URL left beside a reason, or a reason beside a URL.
        EXPECT_EQ(info.url + info.reason, text);
    }
    EXPECT_EQ(infoOf(R"("sceneTitle":"a", "name":"b")").title, "a");
    EXPECT_EQ(infoOf(R"("data":{"name":""}, "meta":{"name":"c"})").title, "c");

    SceneInfo untouched{.title = "kept"};
    std::string error;
    EXPECT_FALSE(parseSceneInfo("[]", untouched, &error));
    EXPECT_EQ(error, "scene JSON is not an object");
    EXPECT_FALSE(parseSceneInfo("<html>", untouched, &error));
    EXPECT_THAT(error, StartsWith("scene JSON: JSON: "));
    EXPECT_EQ(untouched.title, "kept");
}

// By default y and z change sign. Each invert flag, if really a boolean, flips its own axis and z
// once more, so signs change in pairs and the scene is never mirrored. An object lacking members
// has zeros for them, but an array that is too short, or one given as scale, is passed over for
// the next member. The last row works out as a quarter turn about x, to (1, 3, -2), then one about
// z, to (3, -1, -2).
TEST(SceneInfo, PlacesTheScene) {
    // Where the point (1, 2, 3) of the splat file ends up.
    const std::pair<std::string, Vec3> cases[] = {
        {"", {1, -2, -3}},
        {R"("invertYScale":true, "invertXScale":1)", {1, 2, 3}},
        {R"("invertXScale":true)", {-1, -2, 3}},
        {R"("invertXScale":true, "invertYScale":true)", {-1, 2, -3}},
        {R"("scale":2, "splatScale":5)", {2, -4, -6}},
        {R"("scale":{"x":2})", {2, 0, 0}},
        {R"("scale":[2,2,2], "splatScale":3)", {3, -6, -9}},
        {R"("scale":1e300)", {1, -2, -3}},
        {R"("position":[9,9], "cameraPosition":[10,20,30])", {11, 18, -33}},
        {R"("splatPosition":{}, "position":[9,9,9])", {1, -2, -3}},
        {R"("rotation":[0,1.5707963,0])", {-3, -2, -1}},
        {R"("splatRotation":{"x":1.5707963, "z":1.5707963})", {3, -1, -2}},
    };
    for (const auto& [members, expected] : cases) {
        EXPECT_LT(distance(transformPoint(infoOf(members).model, {1, 2, 3}), expected), 1e-5f)
            << members;
    }
    // 3e38 still fits a float, but little arithmetic on it does; the model must stay finite all
    // the same.
    EXPECT_TRUE(isFinite(transformPoint(infoOf(R"("rotation":[3e38,0,0])").model, {1, 2, 3})));

    // The correction is in degrees, the rotation in radians. The point goes from (1, 2, 3) to (1,
    // -3, 2) by the correction, to (2, -3, -1) by the rotation and to (2, -3, 9) by the position,
    // without the usual change of signs.
    const Mat4 corrected = sceneModelMatrix({.position = {0, 0, 10}, .rotation = {0, kPi / 2, 0}},
                                            {.eulerDegrees = {90, 0, 0}, .sourceIsLcc2 = true});
    EXPECT_LT(distance(transformPoint(corrected, {1, 2, 3}), {2, -3, 9}), 1e-5f);
}

TEST(SceneInfo, FindsTheStart) {
    const std::string orbit = R"("orbitCameraSettings":{"cameraPosition":[4,5,6]})";
    // Only the first waypoint counts, and its z changes sign, unlike the orbit camera's. A
    // position that is text gives way to the waypoint's own x, y and z, with 0 for those absent;
    // an array that is too short gives way to the orbit camera.
    const std::pair<std::string, std::optional<Vec3>> cases[] = {
        {R"("waypoints":[{"position":{"x":1,"y":2,"z":3}}],)" + orbit, Vec3{1, 2, -3}},
        {R"("waypoints":[{"position":"here","z":3}],)" + orbit, Vec3{0, 0, -3}},
        {R"("waypoints":[{"position":[1,2],"z":3}],)" + orbit, Vec3{4, 5, 6}},
        {R"("waypoints":[{}, {"x":1}])", std::nullopt},
    };
    for (const auto& [members, expected] : cases) {
        EXPECT_EQ(infoOf(members).start, expected) << members;
    }
}

TEST(SceneTxt, HasItsFormAndReadsBackExactly) {
    // The title's line break must not survive, or its second half would read back as a file line.
    // Nine significant digits bring back each float exactly, even one as small as -1e-40.
    CachedScene scene{
        .kind = SceneKind::Lod,
        .title = "Zoë\r\nfile=x",
        .start = Vec3{0.1f, -1e-40f, 3e38f},
        .files = {{"chunks/12/meta.json", {{0, 5}, {UINT32_MAX, 1}}}},
        .detail = "a=b",
        .leaves = {{{0, 0, 0}, {1, 0.5f, 2}, {{1, 2, 3, false}, {12, 0, 5, true}}}},
    };
    const std::string text = formatSceneTxt(scene);
    EXPECT_EQ(text,
              "kind=lod\ntitle=Zoë  file=x\nmodel=1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
              "start=0.100000001 -9.9999461e-41 3.00000001e+38\ndetail=a=b\n"
              "file=chunks/12/meta.json 0:5 4294967295:1\nleaf=0 0 0 1 0.5 2 1:2:0 12:0:5\n");
    CachedScene read;
    // Blank lines, lines without a pair and unknown keys are skipped.
    ASSERT_TRUE(parseSceneTxt(text + "\nno pair\nother=1", read));
    scene.title = "Zoë  file=x";
    // A level whose flag is false is written with a count of 0, as in 1:2:0, so its count of 3
    // doesn't come back.
    scene.leaves[0].levels[0].count = 0;
    EXPECT_EQ(read, scene);
    EXPECT_EQ(chunkIndexOfPath(read.files[0].path), 12u);
    EXPECT_EQ(chunkIndexOfPath("chunk/3/meta.json"), std::nullopt);
}

TEST(SceneTxt, RefusesWhatItDidNotWrite) {
    // Paths must stay below the scene's folder. A leaf needs six bounds and then levels of three
    // numbers each. A carriage return stays part of the value, so "sog\r" is no kind. Bad leaves
    // are reported even where the kind is absent as well.
    const std::pair<const char*, const char*> cases[] = {
        {"kind=sog\nfile=a/../../b", "bad file in scene.txt"},
        {"kind=sog\nfile=/b", "bad file in scene.txt"},
        {"kind=sog\nfile= ", "bad file in scene.txt"},
        {"leaf=1 2 3 4 5", "bad leaf in scene.txt"},
        {"leaf=1 2 3 4 5 6 1:2", "bad leaf in scene.txt"},
        {"kind=sog\r\nfile=a", "scene.txt names no scene"},
        {"kind=lod", "scene.txt names no files"},
    };
    for (const auto& [text, expected] : cases) {
        CachedScene scene;
        std::string error;
        EXPECT_FALSE(parseSceneTxt(text, scene, &error)) << text;
        EXPECT_EQ(error, expected);
    }
}

} // namespace
} // namespace mrd
