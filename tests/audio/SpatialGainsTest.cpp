/*
 * Checks how a sound's position becomes gains, first by distance, then by direction, and how the
 * listener's own pose is found. The four gains form a matrix by rows: the left ear's share of the
 * left and right channel, then the right ear's. A mono sound uses the left channel's column only.
 */
#include "audio/SpatialGains.h"

#include <gmock/gmock.h>

namespace mrd::audio {
namespace {

using enum DistanceModel;

auto near(const Gains& gains) {
    return testing::Pointwise(testing::FloatNear(1e-4f), gains);
}

TEST(SpatialGains, FallOffWithDistance) {
    // Linear with 10 and 1 swapped and a rolloff of 7 acts as 1 to 10 with a rolloff of 1: 1 - 4.5
    // / 9 = 0.5. Equal distances, 3 and 3, must not divide by zero. Inverse isn't held at max: 1 /
    // 10 at a distance of 10. An unknown model doesn't weaken the sound.
    const struct {
        DistanceModel model;
        float ref, max, rolloff, distance, gain;
    } cases[] = {
        {Linear, 1, 10, 1, 0.5f, 1},      {Linear, 1, 10, 1, 5.5f, 0.5f},
        {Linear, 1, 10, 1, 50, 0},        {Linear, 10, 1, 7, 5.5f, 0.5f},
        {Linear, 3, 3, 0.25f, 1, 0.75f},  {Inverse, 1, 5, 1, 0.5f, 1},
        {Inverse, 1, 5, 1, 10, 0.1f},     {Inverse, 2, 5, 3, 4, 0.25f},
        {Exponential, 1, 5, 2, 2, 0.25f}, {Exponential, 2, 5, 1, 8, 0.25f},
        {Exponential, 2, 5, 1, 1, 1},     {DistanceModel{9}, 1, 5, 1, 50, 1},
    };
    for (const auto& c : cases) {
        const SpatialSettings settings{true, c.model, c.ref, c.max, c.rolloff};
        EXPECT_THAT(spatialGains(settings, kForward * c.distance, {}, false, false),
                    near({c.gain, 0, 0, c.gain}))
            << "case " << &c - cases;
    }
}

TEST(SpatialGains, PanByDirection) {
    constexpr float kHalf = 0.70711f;
    // Height doesn't count, and a sound behind pans like its mirror image in front. With
    // centreNear a sound at 0.2 is centred and one at 0.625 is panned half way. Positions that
    // aren't finite must give empty gains, not NaN.
    const struct {
        Vec3 position;
        bool mono, centreNear;
        Gains gains;
    } cases[] = {
        {{0, 0, -2}, true, false, {kHalf, 0, kHalf, 0}},
        {{0, 0, 0}, true, false, {kHalf, 0, kHalf, 0}},
        {{2, 0, 0}, true, true, {0, 0, 1, 0}},
        {{-0.2f, 0, 0}, true, false, {1, 0, 0, 0}},
        {{0.2f, 0, 0}, true, true, {kHalf, 0, kHalf, 0}},
        {{0.625f, 0, 0}, true, true, {0.38268f, 0, 0.92388f, 0}},
        {{1, 0, 1}, true, false, {0.38268f, 0, 0.92388f, 0}},
        {{-1, 0, -1}, false, false, {1, kHalf, 0, kHalf}},
        {{1, 5, -1}, false, false, {kHalf, 0, kHalf, 1}},
        {{NAN, 0, 0}, true, false, {}},
        {{0, INFINITY, 0}, false, false, {}},
    };
    const SpatialSettings noFalloff{.spatialSound = true, .rolloffFactor = 0};
    for (const auto& c : cases) {
        EXPECT_THAT(spatialGains(noFalloff, c.position, {}, c.mono, c.centreNear), near(c.gains))
            << "case " << &c - cases;
        // Default settings leave the sound as it is, even where the position is NaN.
        EXPECT_EQ(spatialGains({}, c.position, {}, c.mono, c.centreNear), kIdentityGains);
    }
}

TEST(SpatialGains, TheListenerFollowsTheHeadThroughThePlayOrigin) {
    // The head and the play space are each a quarter turn to the left: the user looks along +Z.
    const Pose head{.orientation = axisAngle(kUp, kPi / 2), .position = {1, 2, 0}};
    // The yaw takes the head from (1, 2, 0) to (0, 2, -1), and only then is the offset added,
    // which gives (10, 2, -1).
    const Listener listener = listenerAt(head, {.offset = {10, 0, 0}, .yaw = kPi / 2});
    EXPECT_LT(distance(listener.position, {10, 2, -1}), 1e-5f);
    EXPECT_LT(distance(listener.forward, {0, 0, 1}), 1e-5f);
    EXPECT_LT(distance(listener.right, {-1, 0, 0}), 1e-5f);
}

} // namespace
} // namespace mrd::audio
