/*
 * Checks how the user moves: mapping between play space and world, speed limits, flying, snap
 * turns and the teleport arc with its landing. Most functions are tried on their own with
 * hand-computed numbers, and a Traveller then shows aiming and landing together. Surfaces are
 * stood in for by small functions that take a segment and return the point where it hits, or
 * nothing. SnapTurn, the flight velocity and Traveller keep state between calls, so their
 * expectations hold for the given order of calls.
 */
#include <cmath>

#include "content/Fixtures.h"
#include "content/Traveller.h"

namespace mrd::nav {
namespace {

using testing::ElementsAre;
using testing::FloatNear;

// Forward and upward at 45 degrees.
const Vec3 kDiagonal = normalizeOr({0, 1, -1}, {});

/// A level floor that only the segments `meets` lets through can find.
template <class Filter>
HitTest floorAt(float y, Filter meets) {
    // Both ends on the same side means no crossing, which also keeps the divisor below from being
    // zero. From y = 1 to y = -3 with the floor at 0, the hit lies a quarter of the way along. The
    // captures are copies, so the result can outlive this call.
    return [=](Vec3 from, Vec3 to) -> std::optional<Vec3> {
        if ((from.y < y) == (to.y < y) || !meets(from, to)) return std::nullopt;
        return lerp(from, to, (y - from.y) / (to.y - from.y));
    };
}

// A yaw of a quarter turn takes (0, 1, -2) to (-2, 1, 0), and adding the origin gives (-1, 3, 3).
TEST(PlayOrigin, MapsBothWays) {
    const PlayOrigin origin{{1, 2, 3}, kPi / 2};
    EXPECT_THAT(origin.toWorld({0, 1, -2}), IsAt(-1, 3, 3));
    EXPECT_THAT(origin.toPlay({-1, 3, 3}), IsAt(0, 1, -2));
    EXPECT_THAT(transformPoint(origin.playFromWorld(), {-1, 3, 3}), IsAt(0, 1, -2));
}

// The head stands away from the play space's origin, so changing the yaw alone would swing the
// user sideways. The origin has to move as well.
TEST(PlayOrigin, TurningKeepsTheHeadsPlace) {
    const PlayOrigin before{{1, 2, 3}, 0.3f}, after = turnAbout(before, kHead.position, 1);
    EXPECT_FLOAT_EQ(after.yaw, 1.3f);
    EXPECT_THAT(after.toWorld(kHead.position), IsAt(before.toWorld(kHead.position)));
}

// Looking straight up or down has no heading, so the yaw falls back to 0, and the head's 0.5 is
// not subtracted either. A head yaw of NaN counts as 0. The head's position must come out right in
// all cases.
TEST(PlayOrigin, APoseOrHeadWithoutAHeadingStillPlacesTheHead) {
    const struct {
        Vec3 forward;
        float headYaw, yaw;
    } cases[] = {{-kUp, 0.5f, 0}, {-kRight, NAN, kPi / 2}, {kUp, NAN, 0}};
    for (const auto& c : cases) {
        const PlayOrigin origin = placeHeadAt({{7, 8, 9}, c.forward}, kHead.position, c.headYaw);
        EXPECT_FLOAT_EQ(origin.yaw, c.yaw);
        EXPECT_THAT(origin.toWorld(kHead.position), IsAt(7, 8, 9));
    }
}

TEST(Locomotion, LimitsGrowWithTheScene) {
    Mat4 model;
    model[5] = -2;
    // Half the diagonal of a 2 by 3 by 6 box is 3.5, times the largest scale, 2 without its sign.
    // The next box has its lowest y above its highest and counts as empty.
    EXPECT_FLOAT_EQ(sceneRadius({0, 0, 0}, {2, 3, 6}, model), 7);
    EXPECT_EQ(sceneRadius({0, 4, 0}, {2, 3, 6}, model), 0);

    const auto are = [](float fly, float reach, float launch) {
        return testing::FieldsAre(FloatNear(fly, 0.01f), FloatNear(reach, 0.01f),
                                  FloatNear(launch, 0.01f));
    };
    // The launch speed follows from the reach: sqrt(0.8 * 10 * 9.81) = 8.86, so a throw at 45
    // degrees carries 80% of the reach on level ground.
    EXPECT_THAT(motionLimits(NAN), are(1.5f, 10, 8.86f));
    EXPECT_THAT(motionLimits(100), are(10, 37.5f, 17.16f));
    EXPECT_THAT(motionLimits(1e6f), are(12, 50, 19.81f));
}

// Deflection is rescaled beyond a dead zone of 0.15 and squared: (0.575 - 0.15) / 0.85 = 0.5,
// squared 0.25, times speed 2 gives 0.5. Strafing stays level though the right vector is tilted,
// boost triples the speed, and combined axes are held to length 2.
TEST(Locomotion, FlightSettlesAtWhatTheSticksAskFor) {
    const std::pair<FlyInput, Vec3> cases[] = {
        {{.strafe = 0.15f, .forward = NAN}, {}},
        {{.strafe = -0.575f}, {-0.5f, 0, 0}},
        {{.forward = 1}, kDiagonal * 2},
        {{.vertical = 1, .boost = true}, {0, 6, 0}},
        {{.strafe = 1, .vertical = -1}, {1.4142f, -1.4142f, 0}}};
    for (const auto& [input, expected] : cases) {
        Vec3 velocity{1, 1, 1}, step;
        for (int frame = 0; frame < 20; ++frame) {
            step = flyStep(velocity, input, kDiagonal, {0.6f, 0.8f, 0}, 2, 0.5f);
        }
        EXPECT_THAT(velocity, IsAt(expected));
        // The frame lasts 0.5 seconds, but a step covers at most 0.1, so a stall does not fling
        // the user ahead.
        EXPECT_THAT(step, IsAt(expected * 0.1f));
    }
}

// One step gains 1 - exp(-1) = 0.6321 and the next keeps exp(-2) of it, 0.0855, so stopping is
// twice as quick. Decay alone would leave about 0.0016 at the end; the exact zero needs a cutoff.
TEST(Locomotion, FlightStopsSoonerThanItStartsAndThenExactly) {
    Vec3 velocity;
    flyStep(velocity, {.vertical = 1}, kForward, kRight, 1, 0.1f);
    EXPECT_NEAR(velocity.y, 0.6321f, 1e-4);
    flyStep(velocity, {}, kForward, kRight, 1, 0.1f);
    EXPECT_NEAR(velocity.y, 0.0855f, 1e-4);
    flyStep(velocity, {}, kForward, kRight, 1, 0.1f);
    flyStep(velocity, {}, kForward, kRight, 1, 0.1f);
    EXPECT_EQ(velocity, Vec3{});
}

// Turning needs more than 0.6. Going back to 0.4 does not release the stick, so the full push to
// the left after it is ignored until 0.2 has been seen. A push to the right turns by a negative
// angle.
TEST(Locomotion, ASnapTurnNeedsTheStickBackFirst) {
    SnapTurn snap;
    std::vector<int> turns;
    for (const float stick : {0.6f, 0.7f, 0.7f, 0.4f, -1.0f, NAN, 0.2f, -0.7f}) {
        turns.push_back(int(std::lround(toDegrees(snap.update(stick, 45)))));
    }
    EXPECT_THAT(turns, ElementsAre(0, -45, 0, 0, 0, 0, 0, 45));
}

TEST(Teleport, WithoutASurfaceTheArcLandsOnTheFloorPlane) {
    // A throw at 45 degrees carries v * v / g.
    const ArcPath arc = teleportArc({}, {1, 2, 0}, kDiagonal, motionLimits(5), 2, 50);
    ASSERT_TRUE(arc.valid);
    // 8.86 * 8.86 / 9.81 is 8 metres. The throw starts on the floor plane itself, which must not
    // count as the landing.
    EXPECT_THAT(arc.target, testing::FieldsAre(1, 2, FloatNear(-8, 0.01f)));
    EXPECT_EQ(arc.points.back(), arc.target);
}

// Here a surface exists but is not met, so the floor plane at -1 does not step in. The three arcs
// end for different reasons: the reach of 10, the permitted drop of 50, and 150 steps after the
// starting point.
TEST(Teleport, AnArcThatMeetsNothingIsGivenUp) {
    const HitTest nothing = [](Vec3, Vec3) { return std::nullopt; };
    const ArcPath far = teleportArc(nothing, {}, kDiagonal, motionLimits(5), -1, 50);
    const ArcPath deep = teleportArc(nothing, {}, -kUp, motionLimits(5), -1, 50);
    const ArcPath high = teleportArc(nothing, {}, kUp, motionLimits(500), -1, 1000);
    EXPECT_FALSE(far.valid || deep.valid || high.valid);
    EXPECT_NEAR(far.points.back().z, -10.15f, 0.15f);
    EXPECT_NEAR(deep.points.back().y, -50.7f, 0.7f);
    EXPECT_EQ(high.points.size(), 151u);
}

TEST(Teleport, AnArcThatSlipsThroughAGapLandsOnTheFloorAboveIt) {
    // This floor is met from below only, so the falling arc passes through it and just an upward
    // probe can find it.
    const HitTest gappy = floorAt(0, [](Vec3 from, Vec3 to) { return to.y > from.y; });
    const ArcPath arc = teleportArc(gappy, kUp, kForward, motionLimits(5), -100, 50);
    ASSERT_TRUE(arc.valid);
    EXPECT_THAT(arc.target, testing::FieldsAre(0, FloatNear(0, 1e-5f), FloatNear(-4.2f, 0.2f)));

    // Under a table there is the floor still to come.
    const HitTest floor = floorAt(-0.8f, [](Vec3, Vec3) { return true; });
    // The probe would find the upper floor here too, but a surface further down the arc takes
    // precedence.
    const HitTest both = [&](Vec3 a, Vec3 b) { return gappy(a, b) ? gappy(a, b) : floor(a, b); };
    EXPECT_NEAR(teleportArc(both, kUp, kForward, motionLimits(5), -100, 50).target.y, -0.8f, 1e-5);
}

// Landing stops 0.3 short of the target. With a stage the head's own height of 1.7 applies, giving
// -1 + 1.7 = 0.7; without one the eye is put 1.6 above the floor.
TEST(Teleport, LandsShortOfTheTargetAtTheUsersHeight) {
    for (const bool stage : {true, false}) {
        Traveller user(motionLimits(5), stage);
        user.jumpTo({{0, 2, 0}, kRight}, kHead);
        EXPECT_THAT(user.land({5, -1, 0}, kHead), IsAt(4.7, -1, 0));
        EXPECT_THAT(user.eye(kHead), IsAt(4.7, stage ? 0.7 : 0.6, 0));
        EXPECT_NEAR(user.floorY(kHead), -1, 1e-5);
        // This target is just 0.2 away, less than the 0.3 to stay clear of it, so the height alone
        // changes. The new floor then serves as the plane for the next aim.
        EXPECT_THAT(user.land({4.7f, 3, 0.2f}, kHead), IsAt(4.7, 3, 0));
        EXPECT_NEAR(user.aim({}, kHead, kHead).target.y, 3, 1e-5);
    }
}

// The bend is 4 long, so two equal parts put points at 0, 2 and 4 along it. The doubled first
// point has no length and must not upset the division. A single point is repeated to give the same
// count.
TEST(Teleport, ResamplingSpacesPointsEvenly) {
    const Vec3 bend[] = {{0, 0, 0}, {0, 0, 0}, {3, 0, 0}, {3, 1, 0}};
    EXPECT_THAT(resampleByLength(bend, 2),
                ElementsAre(IsAt(0, 0, 0), IsAt(2, 0, 0), IsAt(3, 1, 0)));
    EXPECT_THAT(resampleByLength({&kUp, 1}, 2), ElementsAre(kUp, kUp, kUp));
    EXPECT_TRUE(resampleByLength({}, 2).empty());
}

} // namespace
} // namespace mrd::nav
