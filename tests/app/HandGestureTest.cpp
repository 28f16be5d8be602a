/*
 * Checks how pinch strengths become a tracked, select and turn state over time, and where the
 * aiming ray points. The first test feeds one Gesture a story of samples, the second compares rays
 * with directions known beforehand.
 */
#include "app/HandGesture.h"

#include <gtest/gtest.h>

namespace mrd::hands {
namespace {

HandSample pinch(float index, float middle) {
    return {.tracked = true, .indexPinch = index, .middlePinch = middle};
}

TEST(HandGesture, FollowsPinchesThroughFlutterAndShortLosses) {
    // The steps share one Gesture, so each depends on those before it. A pinch missed at 0.8 and
    // begun at 0.9 still holds at 0.6. A loss of 0.15 s is bridged, but not one of 0.25 s. A turn
    // lasts for one update; the next is refused 0.3 s later and granted after 0.5 s, with the
    // fingers opened in between.
    const struct {
        const char* what;
        HandSample sample;
        float dt;
        bool tracked, select, turn;
    } steps[] = {
        {"not yet a pinch", pinch(0.8f, 0), 0.1f, true, false, false},
        {"a pinch", pinch(0.9f, 0), 0.1f, true, true, false},
        {"it loosens; no turn while it selects", pinch(0.6f, 1), 0.1f, true, true, false},
        {"lost for a moment", {}, 0.15f, true, true, false},
        {"lost for good", {}, 0.1f, false, false, false},
        {"a turn", pinch(0, 1), 0.1f, true, false, true},
        {"only one", pinch(0, 1), 0.1f, true, false, false},
        {"open", pinch(0, 0), 0.1f, true, false, false},
        {"too soon for another", pinch(0, 1), 0.1f, true, false, false},
        {"open again", pinch(0, 0), 0.1f, true, false, false},
        {"a second turn", pinch(0, 1), 0.1f, true, false, true},
        {"another pinch", pinch(1, 0), 0.1f, true, true, false},
        {"the system takes the hand",
         {.tracked = true, .indexPinch = 1, .systemGesture = true},
         0,
         false,
         false,
         false},
    };
    Gesture gesture;
    for (const auto& step : steps) {
        gesture.update(step.sample, step.dt);
        EXPECT_EQ(std::tie(gesture.tracked, gesture.select, gesture.turn),
                  std::tie(step.tracked, step.select, step.turn))
            << step.what;
    }
}

TEST(HandGesture, TheRayRunsFromTheShoulderThroughTheHand) {
    const Pose head{axisAngle(kUp, kPi / 2), {0, 1.6f, 0}}; // facing -X, so its left is +Z
    // 0.15 m below the head and 0.17 m to its left.
    const Vec3 shoulder{0, 1.45f, 0.17f};
    for (const Vec3 direction : {Vec3{-0.6f, 0.8f, 0}, -kForward, kUp}) {
        EXPECT_LT(distance(aimPose(head, true, shoulder + direction * 0.5f).forward(), direction),
                  1e-4f);
    }
    // A hand right at the shoulder gives no direction, so the ray falls back to the head's.
    EXPECT_LT(distance(aimPose(head, true, shoulder).forward(), head.forward()), 1e-4f);
}

} // namespace
} // namespace mrd::hands
