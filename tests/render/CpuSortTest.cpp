#include <gmock/gmock.h>

#include <algorithm>
#include <limits>
#include <numeric>

#include "render/SortWorker.h"
#include "scenes/SeededScene.h"

namespace mrd {
namespace {

using Order = std::vector<uint32_t>;

/// Splats on the X axis, seen from the origin.
Order sortedAlongX(const std::vector<float>& xs) {
    std::vector<float> positions;
    for (const float x : xs) {
        positions.insert(positions.end(), {x, 0, 0});
    }
    Order order{9, 9};
    sortByDistance(positions, {}, order);
    return order;
}

TEST(CpuSort, OrdersSmallCases) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(sortedAlongX({}), Order{});
    EXPECT_EQ(sortedAlongX({5}), Order{0});
    EXPECT_EQ(sortedAlongX({2, -2, 2}), (Order{0, 1, 2}));
    EXPECT_EQ(sortedAlongX({1, kInfinity, 3, 2, kNan, -3}), (Order{1, 2, 4, 5, 3, 0}));
    EXPECT_EQ(sortedAlongX({kNan, kInfinity}), (Order{0, 1}));
}

TEST(CpuSort, IsFarToNearWithinAStepOfItsKeys) {
    const SplatSet set = scenes::makeSeededScene({.splats = 32'768});
    const Vec3 eye{0.5f, 1, 0};
    Order order;
    sortByDistance(set.positions, eye, order);

    // A float has 2^23 steps an octave. Over fewer than 2 octaves, keys of 22 bits drop at most 2
    // bits of a distance, so a splat comes nearer than one before it by at most 2^-21 of its own.
    float nearestSoFar = std::numeric_limits<float>::max(), farthest = 0, worst = 0;
    for (const uint32_t i : order) {
        const float* p = &set.positions.at(3 * i);
        const float d = distance({p[0], p[1], p[2]}, eye);
        worst = std::max(worst, (d - nearestSoFar) / d);
        nearestSoFar = std::min(nearestSoFar, d);
        farthest = std::max(farthest, d);
    }
    ASSERT_LT(farthest, 4 * nearestSoFar);
    EXPECT_LE(worst, 0x1p-21f);

    Order all(set.count);
    std::iota(all.begin(), all.end(), 0u);
    std::ranges::sort(order);
    EXPECT_TRUE(order == all);
}

TEST(CpuSort, KeepsTheOrderOfASceneWhateverLiesFarOrNear) {
    SplatSet set = scenes::makeSeededScene({.splats = 32'768});
    set.spreadOrder(); // so that index order is no order by distance
    const Vec3 eye{0.5f, 1, 0};
    // Kilometres away, as far as a distance's square stays finite, and at the eye itself.
    for (const Vec3 outlier : {Vec3{1e5f, 0, 0}, Vec3{1e19f, 0, 0}, eye}) {
        std::vector<float> positions(set.positions.begin(), set.positions.end());
        positions.insert(positions.begin() + 3 * 1000, {outlier.x, outlier.y, outlier.z});
        Order order;
        sortByDistance(positions, eye, order);

        // How much nearer than one before it a splat may come, relative to its distance.
        float nearestSoFar = std::numeric_limits<float>::infinity(), worst = 0;
        for (const uint32_t i : order) {
            const float d =
                distance({positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]}, eye);
            worst = std::max(worst, (d - nearestSoFar) / d);
            nearestSoFar = std::min(nearestSoFar, d);
        }
        EXPECT_LE(worst, 0x1p-14f) << outlier.x;
    }
}

// A worker sorts every frame in the same buffers, for an eye that moves and, across scenes of a
// run, for other counts: nothing that one sort leaves in them may reach the next.
TEST(CpuSort, GivesTheSameOrderInBuffersThatEarlierSortsLeft) {
    SplatSet set = scenes::makeSeededScene({.splats = 20'000});
    set.spreadOrder();
    const std::vector<float> all(set.positions.begin(), set.positions.end());
    const std::vector<float> fewer(all.begin(), all.begin() + 3 * 7'000);
    SortBuffers buffers;
    Order kept;
    for (const auto& [positions, eye] :
         {std::pair{&all, Vec3{0.5f, 1, 0}}, std::pair{&fewer, Vec3{-2, 0, 1}},
          std::pair{&all, Vec3{3, -1, 2}}}) {
        Order fresh;
        sortByDistance(*positions, eye, fresh);
        sortByDistance(*positions, eye, kept, buffers);
        EXPECT_TRUE(kept == fresh) << positions->size() / 3 << " splats";
    }
}

TEST(SortWorker, EndsWithTheOrderForTheNewestEye) {
    SortWorker worker({0, 0, 0, 1, 0, 0, 2, 0, 0});
    Order order{7};
    double milliseconds = -1;
    EXPECT_FALSE(worker.takeResult(order, milliseconds));
    EXPECT_EQ(order, Order{7});

    for (int i = 0; i < 100; ++i) {
        worker.request({5, 0, 0});
    }
    worker.request({-5, 0, 0});
    while (!worker.takeResult(order, milliseconds) || order != Order{2, 1, 0}) {
        std::this_thread::yield();
    }
    EXPECT_GE(milliseconds, 0);
    EXPECT_GE(worker.completedSorts(), 1u);
    EXPECT_FALSE(worker.takeResult(order, milliseconds));
    worker.request({}); // Destroyed with work in hand.
}

} // namespace
} // namespace mrd
