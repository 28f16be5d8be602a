/*
 * Checks, on small scenes built in place, which hotspots and portals a ray picks, which markers
 * get drawn and how bright they are, where teleport targets and the popup end up, and when a
 * portal fires. Scenes are plain data handed to each call, so expected results are mostly indices
 * into their lists. SceneMarkers and PortalTriggers carry state from one update to the next, so in
 * the tests that call them repeatedly the order of the calls is part of what is checked.
 */
#include "content/Fixtures.h"
#include "content/PortalTriggers.h"
#include "content/SceneMarkers.h"
#include "content/SceneQueries.h"

namespace mrd {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using testing::FloatEq;
using testing::Optional;

Vec3 ahead(float meters) {
    return kForward * meters;
}

// From inside, the distance is to the way out: a centre 0.25 behind with radius 1 gives 1 - 0.25 =
// 0.75. The last sphere is missed by a whole metre at a distance of 1e9, where subtracting squared
// distances in float would lose the 2 metres of sideways offset.
TEST(Picking, ARayMeetsASphereFromOutsideOrInside) {
    EXPECT_EQ(raySphereDistance({}, kForward, ahead(5), 1), 4);
    EXPECT_EQ(raySphereDistance({}, kForward, ahead(-0.25f), 1), 0.75f);
    EXPECT_FALSE(raySphereDistance({}, kForward, ahead(-5), 1));
    EXPECT_FALSE(raySphereDistance({}, kForward, {2, 0, -1e9f}, 1));
}

// Hotspots 1 to 3 are nearer but hidden, fully transparent or without size. Seen from 2 metres
// further back, hotspot 4 is 6 away and beyond its range of 5, which shows that the range is
// measured from the first argument. Hotspots 5 and 6 then tie, and the earlier one wins.
TEST(Picking, TheNearestVisibleHotspotWins) {
    const SceneDescription scene{.hotspots = {{.position = ahead(9)},
                                              {.position = ahead(1), .startHidden = true},
                                              {.position = ahead(2), .opacity = 0},
                                              {.position = ahead(3), .scale = {}},
                                              {.position = ahead(4), .visibilityRange = 5},
                                              {.position = ahead(6)},
                                              {.position = ahead(6)}}};
    EXPECT_EQ(scene.pickHotspot({}, {}, kForward), 4);
    EXPECT_EQ(scene.pickHotspot(ahead(-2), {}, kForward), 5);
    EXPECT_EQ(scene.pickHotspot({}, {}, kUp), kNoHotspot);
}

// Portals 0 to 5 stand at the origin, in front of the one that is picked, so a wrongly pickable
// one would win. Being drawn is a separate question: the current scene's portal gets a marker
// although it cannot be picked.
TEST(Picking, OnlyPlainPortalsArePickedAndNotAllAreDrawn) {
    const SceneDescription scene{.portals = {{.type = "plane"},
                                             {.scale = {}},
                                             {.collision = true},
                                             {.menuOnly = true},
                                             {.proximity = true},
                                             {.color = 0x00FF0033, .isCurrentScene = true},
                                             {.position = ahead(3), .scale = {1, -4, 1}}}};
    EXPECT_EQ(scene.pickPortal(ahead(-1), kForward), 6);

    SceneMarkers markers;
    markers.update(scene, {}, {}, {.portal = 6}, kNoHotspot);
    ASSERT_EQ(markers.list().size(), 3u);
    // Colour 0xFF0033 becomes 1, 0, 0.2, and the marker's radius is half the portal's scale.
    EXPECT_THAT(markers.list()[1], FieldsAre(Vec3{}, 0.5f, ElementsAre(1, 0, 0.2f, 0.4f), 0));
    // The largest scale counts without its sign, so -4 gives a radius of 2.
    EXPECT_THAT(markers.list()[2], FieldsAre(ahead(3), 2, testing::Contains(0.85f), 1));
}

// The tested segment starts 0.2 from the eye and stops short of the marker, by 0.25 for a radius
// of 0.1 and by 2 for a radius of 1. Geometry right at the eye or around the marker itself
// therefore does not dim it. At 0.4 nothing is left between the two ends, so the marker counts as
// visible even though this wall blocks whatever it is asked about.
TEST(Hotspots, OcclusionLeavesOutBothEndsOfTheLineOfSight) {
    std::vector<Vec3> tested;
    const nav::HitTest wall = [&](Vec3 from, Vec3 to) {
        tested = {from, to};
        return from;
    };
    EXPECT_EQ(occlusionAlpha(wall, {}, ahead(0.4f), 0.1f), 1);
    EXPECT_EQ(occlusionAlpha(wall, {}, ahead(0.5f), 0.1f), kOccludedAlpha);
    EXPECT_THAT(tested, ElementsAre(IsAt(ahead(0.2f)), IsAt(ahead(0.25f))));
    occlusionAlpha(wall, kUp, kUp + ahead(5), 1);
    EXPECT_THAT(tested, ElementsAre(IsAt(0, 1, -0.2), IsAt(0, 1, -3)));
    // Without a surface to test against, nothing is occluded.
    EXPECT_EQ(occlusionAlpha({}, {}, ahead(5), 0.1f), 1);
}

// All looks share one SceneMarkers, so each depends on those before it. Pointing at the marker
// restores its full opacity of 0.5, while an open popup raises the emphasis but leaves it dimmed.
TEST(Hotspots, HiddenMarkersDimUnlessPointedAt) {
    const SceneDescription scene{.hotspots = {{.position = ahead(5), .opacity = 0.5f}}};
    const nav::HitTest wall = [](Vec3 from, Vec3) { return from; };
    SceneMarkers markers;
    const auto look = [&](const nav::HitTest& surface, Pointed hovered, int popup) {
        markers.update(scene, {}, surface, hovered, popup);
        return std::pair(markers.list()[0].colour[3], markers.list()[0].emphasis);
    };
    EXPECT_THAT(look(wall, {}, kNoHotspot), FieldsAre(FloatEq(0.15f), 0));
    EXPECT_THAT(look(wall, {.hotspot = 0}, kNoHotspot), FieldsAre(0.5f, 1));
    // The wall is gone from here on, yet the marker stays dim: an occlusion result is reused
    // through update 7, counting from 0, and tested afresh on the next one.
    for (int frame = 2; frame < 8; ++frame) {
        EXPECT_THAT(look({}, {}, 0), FieldsAre(FloatEq(0.15f), 1));
    }
    EXPECT_THAT(look({}, {}, kNoHotspot), FieldsAre(0.5f, 0));
}

// Hotspots take their places before portals do: the portal at the eye is nearer than any of them
// and still gets none.
TEST(Hotspots, OfACrowdOnlyTheNearestAreDrawnAndTested) {
    SceneDescription scene{.portals = {{}}};
    // 7 and 1000 share no factor, so the distances 2 to 1001 each occur once but out of order: 2,
    // 9, 16 and so on. Starting at 2 keeps them far enough away to need an occlusion ray.
    for (int i = 0; i < 1000; ++i) {
        scene.hotspots.push_back({.position = ahead(float(i * 7 % 1000 + 2))});
    }
    size_t rays = 0;
    const nav::HitTest surface = [&](Vec3, Vec3) {
        ++rays;
        return std::nullopt;
    };
    SceneMarkers markers;
    markers.update(scene, {}, surface, {}, kNoHotspot);
    ASSERT_EQ(markers.list().size(), kMaxMarkers);
    for (uint32_t i = 0; i < kMaxMarkers; ++i) {
        // The list runs from far to near, ending with the hotspot at 2.
        EXPECT_EQ(markers.list()[i].position, ahead(float(kMaxMarkers + 1 - i)));
    }
    EXPECT_EQ(rays, kMaxMarkers);
}

// A target that names no existing stop or view yields nothing instead of a default pose. View ids
// are case-sensitive, and a fraction needs a tour to lie on.
TEST(Hotspots, TargetsResolveToPoses) {
    using enum TeleportTarget::Kind;
    SceneDescription scene = tourThrough({{0, 0, 0}, {2, 0, 0}}, LoopMode::None);
    scene.views = {{.id = "roof", .pose = {{0, 9, 0}}}};
    const auto at = [](Vec3 position) { return Optional(FieldsAre(IsAt(position), kForward, 0)); };
    EXPECT_THAT(scene.resolveTarget({.kind = Waypoint, .waypoint = 1}), at({2, 0, 0}));
    EXPECT_THAT(scene.resolveTarget({.kind = Fraction, .fraction = 0.5f}), at({1, 0, 0}));
    EXPECT_THAT(scene.resolveTarget({.kind = View, .viewId = "roof"}), at({0, 9, 0}));
    EXPECT_THAT(scene.resolveTarget({.kind = Orbit, .orbit = {kUp}}), at(kUp));
    EXPECT_FALSE(scene.resolveTarget({}));
    EXPECT_FALSE(scene.resolveTarget({.kind = Waypoint}));
    EXPECT_FALSE(scene.resolveTarget({.kind = View, .viewId = "Roof"}));
    EXPECT_FALSE(SceneDescription().resolveTarget({.kind = Fraction}));
}

// The head is turned to face -x and tilted up by 0.8. The popup takes over the turn but not the
// tilt, 0.95 ahead on the level and 0.05 below the eyes.
TEST(Hotspots, ThePopupStandsUprightBeforeTheHead) {
    const Pose popup = popupPose({axisAngle(kUp, kPi / 2) * axisAngle(kRight, 0.8f), {1, 2, 3}});
    EXPECT_THAT(popup.position, IsAt(0.05, 1.95, 3));
    EXPECT_THAT(popup.forward(), IsAt(-kRight));
    EXPECT_THAT(popup.up(), IsAt(kUp));
}

// Menu-only portals displace ordinary ones with the same target, so portal 0 gives way to 2 and 4,
// while "b" has no such rival and stays. In the second menu, portals without an order keep a place
// by their position in the list: 1 comes before the ordered ones and 3 after them.
TEST(Portals, TheMenuPrefersItsOwnPortalsAndFollowsTheirOrder) {
    EXPECT_THAT(portalMenu({.portals = {{.targetSceneId = "a"},
                                        {.targetSceneId = "b"},
                                        {.targetSceneId = "a", .menuOnly = true},
                                        {.targetSceneId = "c", .showInMenu = false},
                                        {.targetSceneId = "a", .menuOnly = true}}}),
                ElementsAre(1, 2, 4));
    EXPECT_THAT(
        portalMenu(
            {.portals = {{.showInMenu = false}, {}, {.menuOrder = 2}, {}, {.menuOrder = 1}}}),
        ElementsAre(1, 4, 2, 3));
}

// The first step stands inside portal 0 and must not fire it; it fires on step 5, after the user
// has been away. Step 3 is 0.25 off on both axes, 0.354 in all, and fires although 0.35 along one
// axis does not, so the area is a box and not a circle. In steps 6 and 7 just the floor or just
// the eye lies within the portal's height of 0 to 2, which is not enough.
TEST(Portals, AWalkInPortalFiresOnEntryAndNeverOnArrival) {
    const SceneDescription scene{
        .portals = {{.proximity = true},
                    {.position = {10, 1, 0}, .scale = {0.2f, 2, 0.2f}, .collision = true},
                    {.position = {20, 0, 0}, .proximity = true, .isCurrentScene = true}}};
    const struct {
        Vec3 eye;
        float floorY;
        int fired;
    } walk[] = {{{0, 1.6f, 0}, 0, kNoPortal},     {{0, 1.6f, 0}, 0, kNoPortal},
                {{9.65f, 1.6f, 0}, 0, kNoPortal}, {{9.75f, 1.6f, 0.25f}, 0, 1},
                {{10, 1.6f, 0}, 0, kNoPortal},    {{1, 1.6f, 0}, 0, 0},
                {{10, 2.9f, 0}, 1.3f, kNoPortal}, {{10, 0.7f, 0}, -1, kNoPortal},
                {{20, 1.6f, 0}, 0, kNoPortal}};
    PortalTriggers triggers;
    // Iterating by reference matters, since the step number in a failure message comes from the
    // element's address.
    for (const auto& step : walk) {
        EXPECT_EQ(triggers.update(scene, step.eye, step.floorY), step.fired) << &step - walk;
    }
}

} // namespace
} // namespace mrd
