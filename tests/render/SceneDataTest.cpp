/*
 * Checks what is worked out on the CPU before anything is drawn: half floats, the width of sort
 * keys, the region to draw and whether a scene can be used. No GPU is opened, because examineScene
 * takes the device's limits as a plain struct. The tests pick limits that a seeded scene just
 * meets or just misses, then damage sound scenes in one way at a time.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>

#include "render/GpuSort.h"
#include "render/Half.h"
#include "render/SceneBuffers.h"
#include "scenes/SeededScene.h"

namespace mrd {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// 32000 bytes hold 1000 splats at 32 bytes each. Four groups of 256 would allow 1024, so the
// buffer is the tighter limit here.
constexpr VkPhysicalDeviceLimits kLimits{.maxStorageBufferRange = 32'000,
                                         .maxComputeWorkGroupCount = {4}};

TEST(Half, RoundsToNearestEvenBetweenEveryTwoHalves) {
    const auto valueOf = [](int half) {
        // Exponent 0 marks a subnormal, which has no hidden 1024 and scales like exponent 1.
        // 0x3C00 has exponent 15 and fraction 0, so it gives 1024 x 2^-10 = 1.
        const int exponent = half >> 10, fraction = half & 1023;
        return std::ldexp(float(exponent ? 1024 + fraction : fraction), std::max(exponent, 1) - 25);
    };
    for (int half = 0; half < 0x7BFF; ++half) {
        const float middle = (valueOf(half) + valueOf(half + 1)) / 2;
        ASSERT_EQ(floatToHalf(-valueOf(half)), half | 0x8000);
        ASSERT_EQ(floatToHalf(std::nextafter(middle, 0.0f)), half);
        // A tie goes to the even neighbour: between 1 and 2 it gives 2, and between 2 and 3 it
        // gives 2 as well.
        ASSERT_EQ(floatToHalf(middle), half + half % 2);
        ASSERT_EQ(floatToHalf(std::nextafter(middle, kInfinity)), half + 1);
    }
    // Values out of range, infinities included, stop at the largest finite half, 65504.
    EXPECT_EQ(floatToHalf(1e9f), 0x7BFF);
    EXPECT_EQ(floatToHalf(-kInfinity), 0xFBFF);
    EXPECT_EQ(floatToHalf(std::numeric_limits<float>::quiet_NaN()), 0x7E00);
}

TEST(SceneData, KeysGrowToTwentyBitsWithTheScene) {
    EXPECT_EQ(GpuSort::keyBitsFor(0), 16u);
    EXPECT_EQ(GpuSort::keyBitsFor(370'727), 16u);
    EXPECT_EQ(GpuSort::keyBitsFor(370'728), 20u);
    EXPECT_EQ(GpuSort::keyBitsFor(UINT32_MAX), 20u);
}

TEST(SceneData, TheRegionIsCentredAndNeverLargerThanTheImage) {
    // (800 - 599) / 2 is rounded down to 100. A width left unset means the image's full width.
    EXPECT_EQ(renderRegion({.width = 1000, .height = 800, .regionHeight = 599}),
              (RenderRegion{0, 100, 1000, 599}));
    EXPECT_EQ(renderRegion({.width = 1000, .height = 800, .regionWidth = 1001}),
              (RenderRegion{0, 0, 1000, 800}));
}

TEST(SceneData, AnUnusableSceneIsRefusedWithTheReason) {
    const auto errorFor = [](const SplatSet& set, const Mat4& model = {},
                             const VkPhysicalDeviceLimits& limits = kLimits) {
        SceneFacts facts;
        std::string error;
        const bool usable = examineScene(set, model, limits, facts, &error);
        EXPECT_EQ(usable, error.empty());
        return error;
    };
    SplatSet set = scenes::makeSeededScene({.splats = 1000});
    EXPECT_EQ(errorFor(set), "");
    EXPECT_EQ(errorFor({}), "the scene has no splats");
    EXPECT_EQ(errorFor(set, {.m = {}}), "the model matrix is not invertible");
    EXPECT_EQ(errorFor(scenes::makeSeededScene({.splats = 1001})),
              "the scene has 1001 splats, and this GPU takes at most 1000");
    // Three groups of 256 splats make 768, with the buffer limit raised out of the way.
    EXPECT_EQ(
        errorFor(set, {}, {.maxStorageBufferRange = UINT32_MAX, .maxComputeWorkGroupCount = {3}}),
        "the scene has 1000 splats, and this GPU takes at most 768");
    EXPECT_EQ(errorFor(scenes::makeSeededScene({.splats = 1000, .shBands = 3})),
              "the scene's SH colours take 45000 bytes, and this GPU takes at most 32000");
    // This spoils the shared set, so it has to stay the last case.
    set.scales.pop_back();
    EXPECT_EQ(errorFor(set), "splat arrays are shorter than the count");
}

TEST(SceneData, IncompleteShIsDroppedAndBoundsAreFinite) {
    const SplatSet whole = scenes::makeSeededScene({.splats = 100, .shBands = 2});
    const auto factsAfter = [&](const std::function<void(SplatSet&)>& change) {
        SplatSet set = whole;
        change(set);
        set.computeBounds();
        SceneFacts facts;
        EXPECT_TRUE(examineScene(set, {}, kLimits, facts, nullptr));
        return facts;
    };
    EXPECT_EQ(factsAfter([](SplatSet&) {}).shBands, 2u);
    // Damaged SH data costs the scene its SH colours but doesn't get it refused.
    EXPECT_EQ(factsAfter([](SplatSet& set) { set.shPaletteSize = 0; }).shBands, 0u);
    EXPECT_EQ(factsAfter([](SplatSet& set) { set.shPalette.pop_back(); }).shBands, 0u);
    EXPECT_EQ(factsAfter([](SplatSet& set) { set.shLabels.pop_back(); }).shBands, 0u);

    // Index 3 * 30 + 1 is the y of splat 30. The bounds can only stay equal because that splat
    // sets neither the lowest nor the highest y.
    const SceneFacts facts =
        factsAfter([](SplatSet& set) { set.positions[3 * 30 + 1] = kInfinity; });
    EXPECT_EQ(facts.boundsMin.y, whole.boundsMin.y);
    EXPECT_EQ(facts.boundsMax.y, whole.boundsMax.y);
}

} // namespace
} // namespace mrd
