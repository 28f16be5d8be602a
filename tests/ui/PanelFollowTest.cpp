/*
 * Steps a PanelFollow by hand with chosen head positions, directions and frame times, then checks
 * where the panel ends up. The first update places the panel, so every test starts from placedAt.
 * Later updates return whether the panel is gliding, and their last argument holds it in place.
 */
#include "ui/PanelFollow.h"

#include "PanelRig.h"

namespace quest::test {
namespace {

using mrd::Vec3;

constexpr Vec3 kHead{0, 1.6f, 0};
constexpr float kFrame = 1.0f / 90;

Vec3 turned(float degrees) {
    return mrd::rotateY(mrd::kForward, mrd::toRadians(degrees));
}

PanelFollow placedAt(float degrees) {
    PanelFollow follow;
    // Held and with no time passing, the first update still places the panel, but doesn't count as
    // a glide.
    EXPECT_FALSE(follow.update(kHead, turned(degrees), 0, true));
    return follow;
}

TEST(PanelFollow, GlidesOnlyAfterALargeTurnOrStep) {
    // The pairs enclose the limits: between 29 and 31 degrees, and between 0.55 and 0.65 m.
    // Looking straight down leaves too little horizontal direction to count as a turn.
    const struct {
        const char* what;
        Vec3 head, forward;
        bool glides;
    } cases[] = {{"small turn", kHead, turned(29), false},
                 {"large turn", kHead, turned(-31), true},
                 {"small step", {0, 1.6f, 0.55f}, turned(0), false},
                 {"large step", {0, 1.6f, 0.65f}, turned(0), true},
                 {"sitting down", {0, 0.9f, 0}, turned(0), true},
                 {"looking straight down", kHead, {0.1f, -0.995f, 0}, false}};
    for (const auto& [what, head, forward, glides] : cases) {
        PanelFollow follow = placedAt(0);
        EXPECT_FALSE(follow.update(head, forward, kFrame, true)) << what;
        EXPECT_EQ(follow.update(head, forward, kFrame, false), glides) << what;
        // The starting place is 1 m ahead and 0.24 m below the head: 1.6 - 0.24 = 1.36.
        EXPECT_EQ(bool(isNear(follow.pos, {0, 1.36f, -1})), !glides) << what;
    }
}

TEST(PanelFollow, ArrivesAndFacesTheHeadAcrossTheHalfTurn) {
    PanelFollow follow = placedAt(150);
    int frames = 0;
    // The frame limit ends the loop if the panel never arrives.
    while (follow.update(kHead, turned(210), kFrame, false) && ++frames < 1000) {
        const Vec3 fromHead = follow.pos - kHead;
        ASSERT_TRUE(isNear(follow.pose().forward(), fromHead / length(fromHead)));
    }
    // A chord of 1 m shrinks to 3 cm in 3.5 time constants.
    EXPECT_NEAR(float(frames) * kFrame, 3.5f * follow.tau, 0.03f);
    EXPECT_TRUE(isNear(follow.pos, kHead + turned(210) - mrd::kUp * 0.24f, 0.03f));
}

TEST(PanelFollow, AnIdlePanelEasesTowardTheHeadTheShortWayRound) {
    PanelFollow follow = placedAt(179);
    // From here the head sees the panel at 190.35 degrees; 63% of the turn takes twice `tau`.
    follow.update({-0.2f, 1.6f, 0}, turned(179), 2 * follow.tau, false);
    // The yaw is kept within half a turn, so 186.17 reads as -173.83.
    EXPECT_NEAR(mrd::toDegrees(follow.yaw), 186.17f - 360, 0.05f);
}

} // namespace
} // namespace quest::test
