/*
 * Checks where HomeSpace puts its ring of cards, how the ring moves by itself, by stick and by
 * drag, and which card an aim hits. The tests build a ring, step it with update() in frames of a
 * chosen length and read the outcome from its layout, its card order or its hover state. Small
 * helpers make the aims and turn card 0's place back into a scroll, so motion is judged by where
 * the cards end up.
 */
#include "gallery/HomeSpace.h"

#include <gmock/gmock.h>

#include "render/HomeRenderer.h"

namespace quest {
namespace {

using mrd::Pose;
using mrd::Vec3;

constexpr Vec3 kHead{0, 1.6f, 0};

HomeSpace ringOf(size_t cards) {
    HomeSpace home;
    home.setCards(std::vector<HomeCard>(cards));
    return home;
}

Pose turned(float yaw) {
    return {axisAngle(mrd::kUp, yaw), kHead};
}

// A pose looks along its negative z, so its z axis points from the target back to the eye. The
// target must not be straight above or below, where the cross product with up vanishes.
Pose aimAt(Vec3 target, Vec3 from = kHead) {
    const Vec3 back = normalizeOr(from - target, {});
    const Vec3 right = normalizeOr(cross(mrd::kUp, back), {});
    return {fromAxes(right, cross(back, right), back), from};
}

// The card has to be on the ring at the moment, since the slot found is read without a check.
Vec3 positionOf(const HomeSpace& home, int32_t card) {
    const std::vector<HomeSpace::RingSlot> ring = home.ringLayout();
    return std::ranges::find(ring, card, &HomeSpace::RingSlot::card)->position;
}

// The ring's position in cards, from where card 0 is on a full ring at its first place.
float scrollOf(const HomeSpace& home) {
    const Vec3 position = positionOf(home, 0);
    // The ring's centre is at z = -2.1 and a full ring has 14 places, so the angle from the front
    // times 14 / 2π counts cards. It wraps after half a ring, at 7.
    return std::atan2(position.x, position.z + 2.1f) * 14 / (2 * mrd::kPi);
}

void run(HomeSpace& home, int frames, float stick = 0, const std::optional<Pose>& aim = {}) {
    for (int frame = 0; frame < frames; ++frame) {
        home.update(0.01f, aim, stick, false);
    }
}

TEST(HomeSpace, StandsAheadOfTheHeadWithItsFrontCardFacingIt) {
    HomeSpace home = ringOf(40);
    home.placeInFront({5, 1.7f, 3}, {0.6f, 0.8f, 0}, 0.2f);
    EXPECT_EQ(home.ringLayout().size(), 14u);
    EXPECT_LT(distance(positionOf(home, 0), {5.85f, 1.2f, 3}), 1e-5f);
    // The heading is flattened to +x, which puts the centre at x = 5 + 2.1 = 7.1. With a radius of
    // 1.25, a fourteenth of a turn gives x = 7.1 - 1.25 cos 25.7° = 5.974 and z = 3 - 1.25 sin
    // 25.7° = 2.458.
    EXPECT_LT(distance(positionOf(home, 1), {5.9738f, 1.4143f, 2.4576f}), 1e-3f) << "to the left";

    // Looking straight down leaves no heading, and the ring goes towards -z.
    home.placeInFront(kHead, {0, -1, 0}, 0);
    EXPECT_LT(distance(positionOf(home, 0), {0, 1, -0.85f}), 1e-5f);
}

TEST(HomeSpace, OrdersCardsFromTheFrontOutward) {
    EXPECT_THAT(ringOf(0).cardOrder(4), testing::IsEmpty());
    EXPECT_THAT(ringOf(5).cardOrder(4), testing::ElementsAre(0, 1, 4, 2, 3));
    EXPECT_THAT(ringOf(4).cardOrder(4), testing::ElementsAre(0, 1, 3, 2));

    HomeSpace home = ringOf(40);
    run(home, 150, -1);
    const std::vector<int32_t> order = home.cardOrder(4);
    // Card 37 is in front, with 12 cards on either side: 1 + 2 * 12 = 25. The last is 37 - 12 =
    // 25.
    ASSERT_EQ(order.size(), 25u);
    EXPECT_THAT(std::vector(order.begin(), order.begin() + 3), testing::ElementsAre(37, 38, 36));
    EXPECT_EQ(order.back(), 25);
}

TEST(HomeSpace, TurnsByItselfUnlessPausedOrPointedAt) {
    HomeSpace idle = ringOf(20), paused = ringOf(20), pointed = ringOf(20);
    paused.setPaused(true);
    const Pose aim = aimAt(positionOf(idle, 0));
    run(idle, 1000);
    run(paused, 1000, 0, aim);
    run(pointed, 1000, 0, aim);
    // The speed approaches 0.035 cards a second at a rate of 1.5 per second, which costs 1 / 1.5 s
    // of travel: 0.327 cards after 10 s.
    EXPECT_NEAR(scrollOf(idle), 0.035f * (10 - 1 / 1.5f), 1e-3f);
    EXPECT_EQ(scrollOf(paused), 0);
    EXPECT_EQ(paused.hovered(), kNoCard);
    EXPECT_NEAR(scrollOf(pointed), 0, 1e-3f);
    EXPECT_NEAR(pointed.hoveredCard()->size, 0.195f, 1e-4f);
    EXPECT_NEAR(pointed.hoverDistance(), distance(kHead, positionOf(pointed, 0)) - 0.195f, 0.01f);
}

TEST(HomeSpace, FollowsADragAcrossTheBackAndCoastsOn) {
    HomeSpace home = ringOf(20);
    home.update(0.1f, turned(mrd::kPi - 0.1f), 0, true);
    // The yaw passes π here, so the turn has to count as 0.2 and not as nearly a full circle the
    // other way. The frame's 5 s count as 0.1 s, or the speed for coasting would be far too low.
    home.update(5, turned(mrd::kPi + 0.1f), 0, true);
    const float dragged = -0.2f * 0.68f * 14 / (2 * mrd::kPi);
    EXPECT_NEAR(scrollOf(home), dragged, 1e-4f);
    // At dragged / 0.1 s, one millisecond adds a hundredth of the drag.
    home.update(0.001f, std::nullopt, 0, false);
    EXPECT_NEAR(scrollOf(home), dragged * 1.01f, 1e-4f);
    // Pressing without an aim stops the coasting.
    home.update(0.1f, std::nullopt, 0, true);
    EXPECT_NEAR(scrollOf(home), dragged * 1.01f, 1e-4f);
}

TEST(HomeSpace, TheEmblemHidesTheCardsBehindIt) {
    HomeSpace home = ringOf(2);
    const Vec3 back = positionOf(home, 1), emblem{0, 1.35f, -2.1f};
    // 1.6 puts the eye beyond the emblem, which then lies between it and the card; -1 below puts
    // it on the card's other side. Frames of no length keep the ring still.
    home.update(0, aimAt(back, lerp(back, emblem, 1.6f)), 0, false);
    EXPECT_EQ(home.hovered(), kNoCard);
    home.update(0, aimAt(back, lerp(back, emblem, -1)), 0, false);
    EXPECT_EQ(home.hovered(), 1);
    home.setCards({});
    EXPECT_FALSE(home.hoveredCard());
    // Without cards, a stick and an aim must still be harmless to update().
    run(home, 1, 1, aimAt(back));
}

TEST(HomeSpace, BuildsItsInstancesFarToNear) {
    HomeSpace home;
    home.setCards({{.id = "a"}, {.id = "b"}});
    home.setCardTile("b", 9);
    // Starts with one stale instance, which buildParams() has to replace and not add to.
    mrd::HomeParams params{.instances = {{}}};
    home.buildParams(kHead, params);
    EXPECT_EQ(params.instances.size(), 72u);
    EXPECT_TRUE(std::ranges::is_sorted(params.instances, std::greater(), [](const auto& instance) {
        return distance(instance.position, kHead);
    }));
    std::erase_if(params.instances, [](const auto& instance) { return instance.kind > 0; });
    ASSERT_EQ(params.instances.size(), 2u);
    EXPECT_EQ(params.instances[0].tile, 9);
    EXPECT_EQ(params.instances[1].tile, -1);
}

} // namespace
} // namespace quest
