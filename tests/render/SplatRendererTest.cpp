// How close the pictures are to the mathematics is tested end to end, against a renderer on the
// CPU. These tests compare frames that must look alike, and look at single splats.

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include "render/GpuTest.h"
#include "render/SceneBuffers.h"
#include "render/SrgbResolve.h"
#include "scenes/SeededScene.h"
#include "scenes/SplatList.h"
#include "support/LogCapture.h"

namespace mrd::test {
namespace {

using scenes::Splat;
using scenes::toSplatSet;
using testing::HasSubstr;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr Vec3 kRed{1, 0, 0}, kGreen{0, 1, 0}, kBlue{0, 0, 1};
// Views without a turn look along -z, so from here the seeded scene's centre is 1.8 straight
// ahead.
constexpr Vec3 kBallViewer = scenes::kSeededSceneCentre + Vec3{0, 0, 1.8f};

Splat ball(Vec3 position, Vec3 colour, float radius = 0.3f, float opacity = 1) {
    return {.position = position,
            .scale = {radius, radius, radius},
            .colour = colour,
            .opacity = opacity};
}

/// Depths far enough apart that no two splats share a key, whatever the scene's bounds.
SplatSet layeredScene(uint32_t count, uint64_t seed = 1) {
    SplatSet set = scenes::makeSeededScene({.splats = count, .shBands = 2, .seed = seed});
    for (uint32_t i = 0; i < count; ++i) {
        float* p = &set.positions[3 * i];
        // Moving a splat along its ray from the viewer changes its depth but not where it appears.
        // The fallback covers a splat that sits exactly at the viewer.
        const Vec3 ray = normalizeOr(Vec3{p[0], p[1], p[2]} - kBallViewer, kForward);
        // 131 is prime, so i * 131 % count takes each value below count once, unless count is a
        // multiple of 131. With 300 splats, numbers 1, 2 and 3 get slots 131, 262 and 93, and so
        // distances 1.524, 2.048 and 1.372. List order and depth order are thus well mixed.
        const Vec3 at = kBallViewer + ray * (1 + 0.004f * static_cast<float>(i * 131 % count));
        p[0] = at.x, p[1] = at.y, p[2] = at.z;
    }
    // The bounds still describe the old positions until this call.
    set.computeBounds();
    return set;
}

// Holds a default renderer, a ring of eye images to draw into, and two viewpoints. Scene, limits
// and draw list belong to the renderer, so they carry over from one shot to the next within a
// test. Tests that need another configuration replace the renderer, and must then show their scene
// again.
class SplatRendererTest : public GpuTest {
protected:
    void show(const SplatSet& splats, const Mat4& model = {}) {
        std::string error;
        require(renderer->setScene(splats, model, &error), error);
    }

    Picture shoot(const FrameParams& params) { return ring.shoot(frameOf(*renderer, params)); }

    Picture shoot(const SplatSet& splats, const FrameParams& params) {
        show(splats);
        return shoot(params);
    }

    /// Draws until the CPU's order is that for these eyes. Two sorts may have been for others.
    Picture shootSorted(EyeRing& eyes, const FrameParams& params) {
        // The count is read before the first frame is recorded: from 5 completed sorts, the loop
        // runs until there are 8. Frames are recorded all the while, and the picture returned is
        // from one more frame after that.
        const uint64_t goal = renderer->stats().completedSorts + 3;
        while (renderer->stats().completedSorts < goal) {
            eyes.record(frameOf(*renderer, params));
            std::this_thread::yield();
        }
        return eyes.shoot(frameOf(*renderer, params));
    }

    EyeRing ring{device(), {}};
    std::unique_ptr<Renderer> renderer = makeRenderer();
    const FrameParams origin = eyesAt({});
    const FrameParams atBall = eyesAt(kBallViewer);
};

TEST_F(SplatRendererTest, EveryWayOfSortingDrawsFarToNear) {
    // Listed near to far, so that an unsorted draw ends with blue from either side.
    const SplatSet set =
        toSplatSet({ball({0, 0, -2}, kRed), ball({0, 0, -4}, kGreen), ball({0, 0, -3}, kBlue)});
    // From z = -6 and turned by half a circle, green is nearest at distance 2, then blue at 3 and
    // red at 4. From the origin red is nearest and green farthest. Each eye therefore wants
    // another order.
    const FrameParams behind = eyesAt({0, 0, -6}, kPi);
    for (const RendererConfig& config : {RendererConfig{},
                                         {.squaredDepthKeys = false},
                                         {.sortMode = SortMode::Cpu},
                                         {.sortMode = SortMode::Cpu, .framesInFlight = 1},
                                         {.views = 1, .framesInFlight = 0}}) {
        // The images need as many layers as the renderer has views. A renderer asked for 0 frames
        // in flight is built with that 0, while the ring gets at least 1.
        EyeRing eyes(device(), {.layers = config.views,
                                .framesInFlight = std::max(config.framesInFlight, 1u)});
        renderer = makeRenderer(config);
        show(set);
        const auto centre = [&](const FrameParams& params) {
            // With CPU sorting a frame may still be drawn in the order for earlier eyes, so the
            // picture has to wait for the sorts to catch up.
            const bool onCpu = config.sortMode == SortMode::Cpu;
            const Picture picture =
                onCpu ? shootSorted(eyes, params) : eyes.shoot(frameOf(*renderer, params));
            return picture.at(32, 32);
        };
        EXPECT_THAT(centre(origin), IsColour(255, 0, 0, 12));
        EXPECT_THAT(centre(behind), IsColour(0, 255, 0, 12));
        // eyes is local to the loop and would otherwise be destroyed before the renderer that has
        // drawn into it.
        renderer.reset();
    }
}

TEST_F(SplatRendererTest, SplatsAtOneDepthAreDrawnInTheirOwnOrderEveryTime) {
    // All 2000 splats share one depth and one place, and the green one is last in the list.
    // Opacity 1.5 gives them solid cores, so whichever is drawn last hides the others at the
    // centre.
    std::vector<Splat> pile(2000, ball({0, 0, -2}, kRed, 0.05f, 1.5f));
    pile.back().colour = kGreen;
    show(toSplatSet(pile));
    for (int frame = 0; frame < 5; ++frame) {
        // Little red means that green came last. Several frames are drawn because an order that
        // depends on timing could be right once by chance.
        EXPECT_LT(shoot(origin).at(32, 32)[0], 100);
    }
}

TEST_F(SplatRendererTest, SplatsThatAreNotFiniteAreLeftOutAndSpoilNothing) {
    const std::vector<Splat> sound = {ball({0, 0, -2}, kRed), ball({0.2f, 0, -2.1f}, kGreen)};
    std::vector<Splat> spoiled = sound;
    // Each bad value goes in turn into a depth, a radius, an opacity, one colour channel and a
    // rotation. Most of these splats are blue and nearer than the sound ones, so one that slipped
    // through would change the picture.
    for (const float bad : {kInfinity, -kInfinity, std::numeric_limits<float>::quiet_NaN()}) {
        spoiled.push_back(ball({0, 0, bad}, kBlue));
        spoiled.push_back(ball({0, 0, -1}, kBlue, bad));
        spoiled.push_back(ball({0, 0, -1}, kBlue, 0.3f, bad));
        spoiled.push_back(ball({0, 0, -1}, {0, bad, 1}));
        spoiled.push_back(ball({0, 0, -1}, kBlue));
        spoiled.back().rotation.x = bad;
    }
    // Everything about this splat is finite, but its distance from the point between the eyes is
    // zero.
    spoiled.push_back(ball(origin.eye, kBlue));

    const Picture expected = shoot(toSplatSet(sound), origin);
    EXPECT_EQ(shoot(toSplatSet(spoiled), origin).differenceFrom(expected), 0);
    // The CPU's sort has to leave out the same splats, and its picture is held to the one from the
    // GPU's sort, to the byte.
    renderer = makeRenderer({.sortMode = SortMode::Cpu});
    show(toSplatSet(spoiled));
    EXPECT_EQ(shootSorted(ring, origin).differenceFrom(expected), 0);
}

TEST_F(SplatRendererTest, AnEllipseAlongAScreenAxisKeepsItsDirection) {
    // The left eye sits 0.032 left of the viewpoint, so this shift puts it at x = 0, straight in
    // front of the splat. The projected ellipse then lies along the screen's axes and its
    // covariance has no mixed term, which is the special case for finding its direction.
    const FrameParams leftEyeAtOrigin = eyesAt({0.032f, 0, 0});
    for (float length = 0.4f; length < 0.8f; length += 0.037f) {
        for (const bool wide : {true, false}) {
            const Vec3 scale = wide ? Vec3{length, 0.03f, 0.03f} : Vec3{0.03f, length, 0.03f};
            const Picture picture =
                shoot(toSplatSet({{.position = {0, 0, -2}, .scale = scale}}), leftEyeAtOrigin);
            // One unit at depth 2 covers 16 pixels. The long axis, 6.4 pixels or more, lights the
            // pixel 4 steps along it. The short one is 0.48 pixels and reaches about 1.4, so 4
            // steps the other way must stay black. Swapped axes would fail both checks.
            EXPECT_GT(picture.at(wide ? 36 : 32, wide ? 32 : 36)[0], 100) << length;
            EXPECT_EQ(picture.at(wide ? 32 : 36, wide ? 36 : 32)[0], 0) << length;
        }
    }
}

TEST_F(SplatRendererTest, OpacityAboveOneMakesASolidCore) {
    // The ellipse reaches sqrt(8) x 8 pixels, and a core for 1.5 is 0.238 of that.
    const Picture plain = shoot(toSplatSet({ball({-0.032f, 0, -2}, kRed, 0.5f)}), origin);
    const Picture cored = shoot(toSplatSet({ball({-0.032f, 0, -2}, kRed, 0.5f, 1.5f)}), origin);
    // The centre of pixel 36 is 4.5 to the right of the middle and 0.5 below it. The falloff there
    // is exp(-20.5 / 128), about 0.85, or 217 of 255.
    EXPECT_THAT(plain.at(36, 32), IsColour(216, 0, 0, 3));
    // The core reaches 0.238 x 22.6 = 5.4 pixels, so this pixel lies inside it and is fully
    // opaque.
    EXPECT_THAT(cored.at(36, 32), IsColour(255, 0, 0, 0));
    // 13.5 pixels out is past the core, where the opacity falls off again. Pixel 56, at 24.5, is
    // beyond the ellipse's edge at 22.6.
    EXPECT_THAT(cored.at(45, 32), IsColour(103, 0, 0, 4));
    EXPECT_THAT(cored.at(56, 32), IsColour(0, 0, 0, 0));
}

TEST_F(SplatRendererTest, FaintSmallAndPeripheralSplatsAreCulled) {
    // The speck's radius of 0.01 covers 0.16 pixels at depth 2. The outer ball is as large as the
    // central one but lies atan(1.7 / 2), about 40 degrees, off the axis.
    const Vec3 faint{0, 1, -2}, speck{0, -1, -2}, central{0, 0, -2}, outer{1.7f, 0, -2};
    show(toSplatSet({ball(faint, kRed, 0.2f, 0.25f), ball(speck, kRed, 0.01f),
                     ball(central, kRed, 0.1f), ball(outer, kRed, 0.1f)}));
    const auto drawn = [&] {
        const Picture picture = shoot(origin);
        const auto seen = [&](Vec3 point) { return picture.at(origin, point)[0] > 0; };
        return std::array{seen(faint), seen(speck), seen(central), seen(outer)};
    };
    EXPECT_EQ(drawn(), (std::array{true, false, true, true}));
    // An opacity equal to the cutoff is already left out. The setters act on the scene that is
    // loaded, without another setScene.
    renderer->setAlphaCutoff(0.25f);
    EXPECT_EQ(drawn(), (std::array{false, false, true, true}));
    renderer->setPeripheralCulling(200, 0.3f);
    EXPECT_EQ(drawn(), (std::array{false, false, true, false}));
}

TEST_F(SplatRendererTest, LimitsAndDrawListsChangeWhileFramesAreInFlight) {
    const SplatSet set = layeredScene(600);
    const auto every = [](uint32_t step, uint32_t first, uint32_t end) {
        std::vector<uint32_t> indices;
        for (uint32_t i = first; i < end; i += step) {
            indices.push_back(i);
        }
        return indices;
    };
    // A list that isn't empty overrides the limit: the first step draws 200 splats under a limit
    // of 100. An empty list brings back the first splats up to the limit, and a limit of 601 stops
    // at the scene's 600.
    const struct {
        uint32_t limit;
        std::vector<uint32_t> list, drawn;
    } steps[] = {
        // Each step brings in splats whose SH colours no step before has worked out.
        {100, every(1, 400, 600), every(1, 400, 600)},
        {100, {}, every(1, 0, 100)},
        {257, {}, every(1, 0, 257)},
        {257, every(2, 1, 600), every(2, 1, 600)},
        {257, every(3, 0, 600), every(3, 0, 600)},
        {601, {}, every(1, 0, 600)},
    };

    show(set);
    // No picture is looked at until every step is recorded, so each frame must keep the limit and
    // list it was recorded with, whatever later steps set.
    for (const auto& step : steps) {
        renderer->setSplatLimit(step.limit);
        EXPECT_TRUE(renderer->setDrawList(step.list));
        EXPECT_EQ(renderer->stats().drawnSplats, step.drawn.size());
        ring.record(frameOf(*renderer, atBall));
    }
    ring.submit();
    for (size_t frame = 0; const auto& step : steps) {
        // The reference is a scene that holds just the expected splats. It is drawn whole, since
        // the last step left no list and a limit above its size. These shots come after the steps'
        // frames in the ring, so the numbers from 0 still name the steps.
        const Picture expected = shoot(subsetSplats(set, step.drawn), atBall);
        EXPECT_EQ(ring.picture(frame).differenceFrom(expected), 0) << frame;
        ++frame;
    }
}

TEST_F(SplatRendererTest, ADrawListThatDoesNotFitIsRefused) {
    using List = std::vector<uint32_t>;
    // Without a scene even index 0 is out of range.
    EXPECT_FALSE(renderer->setDrawList(List{0}));
    show(layeredScene(3));
    EXPECT_TRUE(renderer->setDrawList(List{2, 0}));
    EXPECT_FALSE(renderer->setDrawList(List{3}));
    // Four entries are more than the scene's three splats, though each index exists.
    EXPECT_FALSE(renderer->setDrawList(List{0, 1, 2, 0}));
    // The refused lists have left the accepted one, with two entries, in force.
    EXPECT_EQ(renderer->stats().drawnSplats, 2u);

    renderer = makeRenderer({.sortMode = SortMode::Cpu});
    show(layeredScene(3));
    renderer->setSplatLimit(1);
    // With CPU sorting a list that isn't empty is refused, an empty one is accepted, and the limit
    // of 1 has no effect on the count drawn.
    EXPECT_FALSE(renderer->setDrawList(List{0}));
    EXPECT_TRUE(renderer->setDrawList({}));
    EXPECT_EQ(renderer->stats().drawnSplats, 3u);
}

TEST_F(SplatRendererTest, EachShCoefficientWeighsItsOwnHarmonic) {
    // A grid of solid splats, each with one coefficient of four bands set in its red channel.
    constexpr uint32_t kCount = shCoefficients(kMaxShBands);
    constexpr float kWeight = 0.5f;
    std::vector<Splat> grid;
    for (uint32_t k = 0; k < kCount; ++k) {
        const Vec3 position{0.7f * float(k % 5) - 1.4f, 0.7f * float(k / 5) - 1.4f, -2};
        grid.push_back(ball(position, {0.5f, 0.5f, 0.5f}, 0.1f, 1.5f));
        grid.back().scale.z = 0.001f;
    }
    SplatSet set = toSplatSet(grid);
    set.shBands = kMaxShBands;
    set.shPaletteSize = kCount;
    // The palette holds kCount entries of kCount coefficients, with three channels each.
    set.shPalette.resize(kCount * kCount * 3);
    for (uint32_t k = 0; k < kCount; ++k) {
        set.shLabels.push_back(int32_t(k));
        // Entry k has just its own coefficient k set, in red. With 24 coefficients, k = 2 writes
        // to (2 x 24 + 2) x 3 = 150.
        set.shPalette[(k * kCount + k) * 3] = kWeight;
    }
    show(set);

    FrameParams params = origin;
    for (const Vec3 eye : {Vec3{3, 1, 0}, Vec3{-1, 4, -3}, Vec3{-2, -3, 2}}) {
        // The eye alone is changed, not the views, so the splats stay where they are in the
        // picture while their colours follow the new direction.
        params.eye = eye;
        const Picture picture = shoot(params);
        for (uint32_t k = 0; k < kCount; ++k) {
            // The coefficients start at degree 1, as the plain colour stands for degree 0. k = 0
            // gives degree 1 and m = -1, k = 3 gives degree 2 and m = -2, and k = 23 gives degree
            // 4 and m = 4.
            const int degree = int(std::sqrt(k + 1)), m = int(k + 1) - degree * (degree + 1);
            const Vec3 to = normalizeOr(grid[k].position - eye, {});
            const double turn = std::abs(m) * std::atan2(to.y, to.x);
            // std::sph_legendre gives the harmonic without its azimuth, with the sign (-1)^m
            // included. The factor sqrt(2) and the sine, for negative m, or cosine turn it into
            // the real harmonic.
            const double harmonic = std::sph_legendre(degree, std::abs(m), std::acos(to.z)) *
                                    (m == 0 ? 1 : std::numbers::sqrt2) *
                                    (m < 0 ? std::sin(turn) : std::cos(turn));
            // Harmonics up to degree 4 stay below 0.85 in size, so 0.5 + 0.5 x harmonic can't be
            // clipped and hide an error.
            EXPECT_NEAR(picture.at(params, grid[k].position)[0], 255 * (0.5 + kWeight * harmonic),
                        1.5)
                << "coefficient " << k;
        }
    }
}

TEST_F(SplatRendererTest, ShColoursAreRedoneOnlyOnceTheEyeHasMovedEnough) {
    SplatSet set =
        toSplatSet({ball({0, 0, -0.2f}, {0.5f, 0.5f, 0.5f}, 0.1f), ball({0.5f, 0, -1}, kGreen)});
    set.shBands = set.shPaletteSize = 1;
    // The second splat has no palette entry and keeps its plain colour.
    set.shLabels = {0, kNoShLabel};
    set.shPalette = {0, 0, 0, 0, 0, 0, 2, 0, 0}; // red, by how far right of the splat the eye is
    show(set);
    // Only the eye that colours are worked out for moves, so the picture is otherwise the same.
    const auto red = [&](float x) {
        FrameParams params = origin;
        params.eye.x = x;
        return shoot(params).at(origin, {0, 0, -0.2f})[0];
    };
    // These calls depend on their order, because the renderer remembers the eye that it last
    // worked colours out for.
    EXPECT_NEAR(red(0), 128, 2);
    // Fresh colours would add about 49 here, so 128 shows that those for x = 0 are still in use.
    EXPECT_NEAR(red(0.04f), 128, 2);
    // The move counts from x = 0, where colours were last worked out, not from the frame before,
    // which is just 0.02 away. The direction's x is 0.06 / 0.209 = 0.287, and 2 x 0.4886 x 0.287 x
    // 255 is about 72.
    EXPECT_NEAR(red(0.06f), 128 + 72, 2);
}

TEST_F(SplatRendererTest, ScenesAreReplacedWhileFramesAreInFlight) {
    const LogCapture log;
    const SplatSet first = layeredScene(300, 1), second = layeredScene(300, 2);
    // The padding makes this scene one splat too large to be written directly. It brings no SH
    // data, so the whole scene loses its SH colours, as the log line below shows.
    SplatSet large = first;
    large.append(
        toSplatSet(std::vector(kMaxDirectSplats + 1 - first.count, ball({0, 0, 9}, kRed))));
    const Picture firstPicture = shoot(first, atBall), secondPicture = shoot(second, atBall);
    // If the two scenes looked alike, the comparisons below would pass even with the wrong one
    // drawn.
    ASSERT_GT(firstPicture.differenceFrom(secondPicture), 20);

    std::vector<size_t> frames;
    for (int i = 0; i < 12; ++i) {
        show(i % 2 ? second : first);
        frames.push_back(ring.record(frameOf(*renderer, atBall)));
    }
    // The pictures are read after all twelve replacements, so each frame must still have been
    // drawn from the scene that was current when it was recorded.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(ring.picture(frames[i]).differenceFrom(i % 2 ? secondPicture : firstPicture), 0);
    }
    EXPECT_EQ(renderer->stats().queueWaits, 0u);
    EXPECT_EQ(renderer->stats().retiredScenes, 3u);

    const auto replaceInFlight = [&](const SplatSet& splats) {
        ring.record(frameOf(*renderer, atBall));
        ring.submit();
        return renderer->setScene(splats, {}, nullptr);
    };
    EXPECT_TRUE(replaceInFlight(large));
    // A scene above the direct limit waits for the queue once, and after that wait no old scene
    // has to be kept.
    EXPECT_EQ(renderer->stats().queueWaits, 1u);
    EXPECT_EQ(renderer->stats().retiredScenes, 0u);
    const Picture largePicture = shoot(atBall);
    large.truncate(first.count);
    EXPECT_TRUE(replaceInFlight(large));
    // The first 300 splats alone give the same picture, so the padding added nothing that can be
    // seen.
    EXPECT_EQ(shoot(atBall).differenceFrom(largePicture), 0);

    // A refused scene also takes away the one before it, and drawing then still works but leaves
    // the image clear.
    EXPECT_FALSE(replaceInFlight({}));
    EXPECT_FALSE(renderer->hasScene());
    EXPECT_EQ(renderer->stats().sceneSplats, 0u);
    EXPECT_THAT(shoot(atBall).at(32, 32), IsColour(0, 0, 0, 0));

    // Retired scenes don't pile up when no frame comes to free them.
    for (uint32_t waiting = 0; waiting <= 9; ++waiting) {
        show(first);
        EXPECT_EQ(renderer->stats().retiredScenes, waiting % 9);
    }
    EXPECT_THAT(log.text(), HasSubstr("scene: 300 splats, SH bands 2, GPU sort (written directly; "
                                      "not logged again)\n"));
    EXPECT_THAT(log.text(), HasSubstr("scene: 65537 splats, SH bands 0, GPU sort\n"));
    // Two lines in total: the many small scenes set after the first added none.
    EXPECT_EQ(std::ranges::count(log.text(), '\n'), 2);
}

TEST_F(SplatRendererTest, ARegionHoldsThePictureThatAnImageOfItsSizeWould) {
    show(layeredScene(300));
    const Picture large = ring.shoot([&](VkCommandBuffer commands, FrameTarget target) {
        // A region of 48 in an image of 64 is centred, so it starts at (64 - 48) / 2 = 8 on both
        // axes.
        target.regionWidth = target.regionHeight = 48;
        return renderer->draw(commands, target, atBall);
    });
    EyeRing smallEyes(device(), {.size = 48});
    const Picture small = smallEyes.shoot(frameOf(*renderer, atBall));
    // smallEyes is destroyed at the end of this test, while the renderer belongs to the fixture
    // and lives longer, so this call has to come first.
    renderer->dropTargets();

    Picture cropped{.size = 48};
    for (uint32_t i = 0; i < small.pixels.size(); ++i) {
        // Pixels run row by row, one eye after the other. Index 50 is x = 2, y = 1 of the first
        // eye, and 48 x 48 is the first pixel of the second.
        cropped.pixels.push_back(large.at(8 + i % 48, 8 + i / 48 % 48, i / (48 * 48)));
    }
    EXPECT_LE(cropped.differenceFrom(small), 2);
}

TEST_F(SplatRendererTest, MarkersAreDrawnOverTheSplatsInBothEyes) {
    const Marker plain{{-1, 0.5f, -2}, 0.6f, {0, 1, 0, 0.5f}, 0};
    const Marker emphasised{{0, -0.3f, -1}, 0.5f, {0, 0, 1, 1}, 1};
    const Marker oneTooMany{{1, 1, -2}, 0.4f, {1, 1, 1, 1}, 0};
    // The fillers sit straight above the viewer, out of view. They put the emphasised marker in
    // the last slot that is drawn and the next one past it.
    std::vector<Marker> markers(kMaxMarkers, {.position = {0, 1, 0}});
    markers.front() = plain;
    markers.back() = emphasised;
    markers.push_back(oneTooMany);
    FrameParams params = origin;
    // The markers are complete before this line, since params refers to the vector and growing it
    // later could move its storage.
    params.markers = markers;
    params.clearColour = {1, 0, 0, 1};

    // Recorded before any scene is shown, so markers must draw without one.
    const size_t alone = ring.record(frameOf(*renderer, params));
    // The solid white ball lies halfway to the marker and so in front of it, yet the marker must
    // be drawn over it.
    show(toSplatSet({ball(plain.position / 2, {1, 1, 1}, 0.2f, 1.5f)}));
    // Reaches params without another assignment. The frame recorded above must keep the green it
    // had at that time.
    markers.front().colour = {0, 0, 0, 0.5f};
    const Picture overSplat = shoot(params), picture = ring.picture(alone);
    for (uint32_t eye = 0; eye < 2; ++eye) {
        // Half green over the red clear colour gives 128, 128, 0. Half black over the white ball
        // gives 128 in each channel.
        EXPECT_THAT(picture.at(params, plain.position, eye), IsColour(128, 128, 0, 1));
        EXPECT_THAT(picture.at(params, plain.position + kUp * 0.9f, eye), IsColour(255, 0, 0, 0));
        // The marker is opaque, so the 38 in red and green isn't the background: it is 15 percent
        // white in the blue. The white ring is found just outside its size, 0.57 from the centre
        // against 0.5.
        EXPECT_THAT(picture.at(params, emphasised.position, eye), IsColour(38, 38, 255, 1));
        EXPECT_THAT(picture.at(params, emphasised.position + kRight * 0.57f, eye),
                    IsColour(255, 255, 255, 10));
        EXPECT_THAT(picture.at(params, oneTooMany.position, eye), IsColour(255, 0, 0, 0));
        EXPECT_THAT(overSplat.at(params, plain.position, eye), IsColour(128, 128, 128, 1));
    }
}

TEST_F(SplatRendererTest, SplatsThatCrossTheEdgeOfTheViewStayInTheirOwnEye) {
    // At depth 1 this ball is about 26 pixels in radius and reaches 72, well past the edge of a 64
    // pixel view. Were it to spill into the other eye's picture, half opacity would be blended
    // twice there and give about 191 instead of 128.
    const Picture picture = shoot(toSplatSet({ball({0, 0, -1}, kRed, 0.8f, 0.5f)}), origin);
    EXPECT_THAT(picture.at(origin, {0, 0, -1}, 0), IsColour(128, 0, 0, 2));
    EXPECT_THAT(picture.at(origin, {0, 0, -1}, 1), IsColour(128, 0, 0, 2));
}

TEST_F(SplatRendererTest, TheResolveStoresTheBytesThatWereBlended) {
    SrgbResolve resolve;
    std::string error;
    EXPECT_FALSE(resolve.record({}, {}, {}, kImageAttachment.layout, &error));
    EXPECT_EQ(error, "sRGB resolve: not ready");
    ASSERT_TRUE(resolve.create(device(), 64, 64, VK_FORMAT_R8G8B8A8_SRGB, &error)) << error;

    show(layeredScene(300));
    // The first view comes back between two turned ones, so a frame that showed its neighbour's
    // picture would be noticed.
    const FrameParams views[] = {atBall, eyesAt(kBallViewer, 0.3f), atBall,
                                 eyesAt(kBallViewer, -0.3f)};
    EyeRing srgbEyes(device(), {.format = VK_FORMAT_R8G8B8A8_SRGB});
    for (const FrameParams& params : views) {
        // The four frames share the resolve's one target: each draws into it, then copies the
        // result to its own eye image.
        srgbEyes.record([&](VkCommandBuffer commands, const FrameTarget& eye) {
            return renderer->draw(commands, resolve.frameTarget(), params) &&
                   resolve.record(commands, eye.image, eye.view, eye.finalLayout, nullptr);
        });
    }
    // Asking for the last picture first has that frame finished before shoot draws into the other
    // ring.
    srgbEyes.picture(std::size(views) - 1);
    for (size_t frame = 0; frame < std::size(views); ++frame) {
        // The reference comes from the fixture's plain ring. A difference of at most 1 means that
        // the sRGB format changed no stored value on the way.
        EXPECT_LE(srgbEyes.picture(frame).differenceFrom(shoot(views[frame])), 1);
    }
    // The renderer outlives both the resolve and srgbEyes, so this comes while they still exist.
    renderer->dropTargets();
}

} // namespace
} // namespace mrd::test
