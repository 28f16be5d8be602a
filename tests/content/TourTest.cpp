/*
 * Checks the guided tour from its geometry up to the user riding it. A SceneDescription answers
 * where the path is at a fraction from 0 to 1, TourPlayback moves that fraction along with time,
 * and Traveller places the user's head there. The loop mode matters throughout, because a looping
 * tour has an extra segment from the last stop back to the first. Most tests use one square of
 * four stops, so that fractions and positions can be worked out by hand.
 */
#include "content/Fixtures.h"
#include "content/TourPlayback.h"
#include "content/Traveller.h"
#include "support/LogCapture.h"

namespace mrd {
namespace {

using enum LoopMode;
using testing::HasSubstr;
using testing::Optional;

// The sides are 4 long. Looping gives four segments, the other modes three.
SceneDescription square(LoopMode mode) {
    return tourThrough({{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}}, mode);
}

// Stop 3 is at 3/4 when looping and at 3/3 otherwise.
TEST(TourPath, PassesThroughItsStopsAndClosesOnlyWhenItLoops) {
    for (const LoopMode mode : {Loop, PingPong, None}) {
        const SceneDescription scene = square(mode);
        EXPECT_EQ(scene.waypointProgress(3), mode == Loop ? 0.75f : 1);
        for (int i = 0; i < 4; ++i) {
            const float t = scene.waypointProgress(i);
            EXPECT_THAT(scene.tourPosition(t), Optional(IsAt(scene.waypoints[i].pose.position)));
            EXPECT_EQ(scene.waypointAt(t), i);
        }
    }
    // -0.125 wraps to 0.875, halfway along the closing side. The curve bulges outwards there: with
    // the neighbouring stops weighted -1, 9, 9, -1 over 16, x is (-4 - 4) / 16 = -0.5.
    EXPECT_THAT(square(Loop).tourPosition(-0.125f), Optional(IsAt(-0.5, 0, 2)));
    // An open path has no stop before the first, so the first counts twice and the bulge is half
    // as large.
    EXPECT_THAT(square(None).tourPosition(1 / 6.0f), Optional(IsAt(2, 0, -0.25)));
    EXPECT_THAT(square(None).tourPosition(1.2f), Optional(IsAt(0, 0, 4)));
    // 0.95 * 4 = 3.8 rounds to 4, which is stop 0 again.
    EXPECT_EQ(square(Loop).waypointAt(0.95f), 0);
    EXPECT_EQ(square(None).waypointAt(0.5f), 2);
}

// A handle has no effect until its stop is marked as bezier. Then the height halfway is 3 * 8 / 8
// = 3, and the end without a handle keeps the curve's own control point. A linear path overrides
// both.
TEST(TourPath, HandlesBendABezierSegmentOnly) {
    SceneDescription scene = square(Loop);
    scene.waypoints[0].hasHandleOut = true;
    scene.waypoints[0].handleOut = {0, 8, 0};
    EXPECT_THAT(scene.tourPosition(0.125f), Optional(IsAt(2, 0, -0.5)));
    scene.waypoints[0].bezier = true;
    EXPECT_THAT(scene.tourPosition(0.125f), Optional(IsAt(1.75, 3, -0.25)));
    scene.linearPath = true;
    EXPECT_THAT(scene.tourPosition(0.0625f), Optional(IsAt(1, 0, 0)));
}

// Opposite directions cancel out halfway, which leaves nothing to normalise, so the direction
// switches there instead of blending.
TEST(TourPath, DirectionsBlendAndOppositeOnesSwitchHalfway) {
    SceneDescription scene = tourThrough({{}, {}}, None);
    scene.waypoints[1].pose.forward = kRight;
    EXPECT_THAT(scene.tourDirection(0.5f), Optional(IsAt(0.7071, 0, -0.7071)));
    scene.waypoints[1].pose.forward = -kForward;
    EXPECT_THAT(scene.tourDirection(0.49999f), Optional(IsAt(kForward)));
    EXPECT_THAT(scene.tourDirection(0.5f), Optional(IsAt(-kForward)));
}

TEST(TourPath, OneStopIsNoTour) {
    const SceneDescription scene = tourThrough({{1, 2, 3}}, None);
    EXPECT_FALSE(scene.tourPosition(0) || scene.tourDirection(0));
    EXPECT_FALSE(TourPlayback().start(scene, 0));
    EXPECT_EQ(scene.waypointAt(0.7f), 0);
}

// When looping, having no current stop leads to the first one. An open tour stays at its ends, and
// an index outside the list gives kNoStop.
TEST(TourPath, SteppingPassesOverSkippedStops) {
    SceneDescription scene = tourThrough({{}, {}, {}, {}, {}}, Loop);
    scene.waypoints[1].skipOnNextPrev = scene.waypoints[3].skipOnNextPrev = true;
    const struct {
        LoopMode mode;
        int current, direction, next;
    } cases[] = {{Loop, -1, 1, 0}, {Loop, 0, 1, 2},       {Loop, 3, -1, 2},
                 {Loop, 4, 1, 0},  {Loop, 0, -1, 4},      {None, 4, 1, 4},
                 {None, 0, -1, 0}, {None, 5, 1, kNoStop}, {None, kNoStop, -1, kNoStop}};
    for (const auto& c : cases) {
        scene.loopMode = c.mode;
        EXPECT_EQ(scene.stepWaypoint(c.current, c.direction), c.next) << &c - cases;
    }
    for (Waypoint& stop : scene.waypoints) {
        stop.skipOnNextPrev = true;
    }
    // With every stop marked as skipped the marks are ignored, so stepping still gets somewhere.
    EXPECT_EQ(scene.stepWaypoint(0, 1), 1);
    EXPECT_EQ(SceneDescription().stepWaypoint(0, 1), kNoStop);
}

// Three stops at the default of 2 seconds and one of 4 make 10 seconds, a rate of 0.1. A set speed
// replaces the durations and is scaled by 3/4 when looping, since four segments are then covered
// instead of three; this keeps the pace along each segment the same.
TEST(TourPlayback, RunsByDurationsOrSpeed) {
    SceneDescription scene = square(Loop);
    scene.waypoints[3].durationMs = 4000;
    EXPECT_FLOAT_EQ(scene.tourRate(), 0.1f);
    scene.autoplaySpeed = 2;
    EXPECT_FLOAT_EQ(scene.tourRate(), 1.5f);
    scene.loopMode = None;
    EXPECT_FLOAT_EQ(scene.tourRate(), 2);
}

// At 0.125 a second, 5 seconds advance the tour by 0.625. Starting at the end begins again from 0,
// hence the same first value in each mode. PingPong stops at 1 and drops the overshoot before it
// turns back. The values are exact in binary, so they can be compared directly.
TEST(TourPlayback, WrapsTurnsBackOrEnds) {
    const std::pair<LoopMode, std::vector<float>> cases[] = {
        {Loop, {0.625, 0.25, 0.875, 0.5, 0.125}},
        {PingPong, {0.625, 1, 0.375, 0, 0.625}},
        {None, {0.625}}};
    for (const auto& [mode, expected] : cases) {
        const SceneDescription scene = square(mode);
        TourPlayback playback;
        ASSERT_TRUE(playback.start(scene, 1));
        std::vector<float> seen;
        // The limit of five is needed because the two repeating modes do not end by themselves.
        while (seen.size() < 5 && playback.advance(scene, 5)) {
            seen.push_back(playback.t);
        }
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(playback.playing, mode != None);
    }
}

// A first stop takes precedence over the start position and also sets the heading. Without stops
// the origin's yaw stays 0, so the user keeps looking wherever the head points.
TEST(Traveller, ArrivesAtTheFirstStopOrTheStartPosition) {
    SceneDescription scene = tourThrough({{5, 6, 7}}, Loop);
    scene.waypoints[0].pose.forward = kRight;
    nav::Traveller atStop, atStart;
    atStop.arrive(scene, Vec3{1, 2, 3}, kHead);
    EXPECT_THAT(atStop.eye(kHead), IsAt(5, 6, 7));
    EXPECT_NEAR(nav::yawOf(atStop.ray(kHead).direction), -kPi / 2, 1e-5);
    EXPECT_EQ(atStop.currentStop(), 0);

    atStart.arrive({}, Vec3{1, 2, 3}, kHead);
    EXPECT_THAT(atStart.eye(kHead), IsAt(1, 2, 3));
    EXPECT_EQ(atStart.origin().yaw, 0);
    EXPECT_EQ(atStart.currentStop(), kNoStop);
}

TEST(Traveller, RidesTheTourWithTheUsersOwnHeading) {
    const test::LogCapture log;
    const SceneDescription scene = square(Loop);
    nav::Traveller user;
    user.goToStop(scene, 1, kHead);
    user.turn(1, kHead);
    // Moves the user off the stop and leaves some speed behind. Following must undo both: the eye
    // returns to the path, and the flight without input below must not drift.
    user.fly({.forward = 1}, kHead, 0.1f);
    const float yaw = user.origin().yaw;

    ASSERT_TRUE(user.followTour(scene, kHead));
    EXPECT_THAT(user.eye(kHead), IsAt(4, 0, 0));
    // Two seconds at 0.125 go from 0.25 to 0.5, which is stop 2.
    user.rideTour(scene, 2);
    user.fly({}, kHead, 0.1f);
    EXPECT_THAT(user.eye(kHead), IsAt(4, 0, 4));
    EXPECT_EQ(user.currentStop(), 2);
    EXPECT_EQ(user.origin().yaw, yaw);

    user.stopFollowing("a stick");
    // The tour is no longer being followed, so this second call must not log its reason; the last
    // check relies on that.
    user.stopFollowing("a portal");
    user.rideTour(scene, 2);
    EXPECT_THAT(user.eye(kHead), IsAt(4, 0, 4));
    EXPECT_THAT(log.text(), HasSubstr("Tour: stop 2 of 4"));
    EXPECT_THAT(log.text(), HasSubstr("Tour: following from 25%, 0.125 a second"));
    EXPECT_THAT(log.text(), testing::EndsWith("Tour: stopped following (a stick)\n"));
}

// Starting playback at 1 would begin again from 0, so stepping has to move the running tour to its
// end without restarting it. The next ride then stays at the last stop, where PingPong goes on
// following and None is finished.
TEST(Traveller, SteppingToTheLastStopWhileFollowingStaysAtTheEnd) {
    for (const LoopMode mode : {PingPong, None}) {
        const SceneDescription scene = square(mode);
        nav::Traveller user;
        user.followTour(scene, kHead);
        user.goToStop(scene, 3, kHead);
        user.rideTour(scene, 0.01f);
        EXPECT_THAT(user.eye(kHead), IsAt(0, 0, 4));
        EXPECT_EQ(user.currentStop(), 3);
        EXPECT_EQ(user.following(), mode == PingPong);
    }
}

} // namespace
} // namespace mrd
