/*
 * Checks the surface that rays are cast against, which is built from splats by sorting them into
 * cubic cells and keeping the well-filled ones. Splats gathers the input arrays for the builds,
 * and hits are compared with hand-computed points or with a slow reference walk. The last test
 * runs the same build through SurfaceBuild, which works in the background, so its result has to be
 * polled for.
 */
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <thread>

#include "content/Fixtures.h"
#include "content/SurfaceBuild.h"

namespace mrd::nav {
namespace {

using testing::Optional;

// The two arrays run in step, three floats per position and four per colour, with opacity last.
// Use add() to keep them matched.
struct Splats {
    SplatArray<float> positions, colours;

    // Three copies by default, the fewest that make a cell.
    void add(Vec3 p, int copies = 3, float opacity = 1) {
        for (int i = 0; i < copies; ++i) {
            positions.insert(positions.end(), {p.x, p.y, p.z});
            colours.insert(colours.end(), {0, 0, 0, opacity});
        }
    }

    Surface build(const Surface::Settings& settings = {}) const {
        Surface surface;
        surface.build(positions, colours, settings);
        return surface;
    }
};

// A scene of unknown size still gets a usable cell. The size does not grow in proportion: five
// times the scene, from 30 to 150, makes the cells 2.5 times as large.
TEST(Surface, CellsSuitTheScene) {
    EXPECT_FLOAT_EQ(surfaceCellSize(NAN), 0.06f);
    EXPECT_FLOAT_EQ(surfaceCellSize(30), 0.2f);
    EXPECT_FLOAT_EQ(surfaceCellSize(150), 0.5f);
}

// An opacity of 0.3 counts and 0.29 does not, so the 500 faint splats cannot help the two opaque
// ones over the threshold. Positions that are not finite or too far out are dropped. The model
// lowers the rest by 2, from 0.04 to -1.96.
TEST(Surface, KeepsCellsOfThreeOpaqueSplatsWithinItsRange) {
    Splats splats;
    splats.add({0.05f, 0.04f, 0.05f}, 3, 0.3f);
    splats.add({1, 0, 0}, 2);
    splats.add({1, 0, 0}, 500, 0.29f);
    for (const float x : {NAN, INFINITY, 1e9f, -2e5f}) {
        splats.add({x, 0, 0});
    }
    Mat4 model;
    model[13] = -2;
    const Surface surface = splats.build({.model = model});
    EXPECT_EQ(surface.cellCount(), 1u);
    // The ray starts inside the filled cell, so the hit is its starting point and not the splats'
    // height of -1.96 further on.
    EXPECT_THAT(surface.raycast({0.02f, -1.925f, 0.02f}, {0.02f, -3, 0.02f}),
                Optional(IsAt(0.02, -1.925, 0.02)));
    // A ray without length hits nothing, even inside a filled cell.
    EXPECT_FALSE(surface.raycast({0.02f, -1.95f, 0.02f}, {0.02f, -1.95f, 0.02f}));
    EXPECT_FALSE(Splats().build().raycast({}, kUp));
}

TEST(Surface, RaysAgreeWithAPlainWalkOverAllSamples) {
    constexpr float kCell = 0.25f, kStep = kCell / 2;
    std::mt19937 random(1);
    const auto point = [&](float range) {
        // The numbers are made from the generator's raw output because the standard fixes that,
        // but not what its distributions return. The braces below also fix the order of the three
        // calls, so the scene is the same everywhere.
        const auto axis = [&] { return (float(random() % 20001) / 10000 - 1) * range; };
        return Vec3{axis(), axis(), axis()};
    };
    // Rounding down, not towards zero: otherwise -0.1 and 0.1 would share cell 0.
    const auto cellOf = [](Vec3 p) {
        return std::array{std::floor(p.x / kCell), std::floor(p.y / kCell),
                          std::floor(p.z / kCell)};
    };
    Splats splats;
    std::map<std::array<float, 3>, std::pair<Vec3, int>> cells;
    // 12000 splats spread over about 24 * 24 * 24 = 13824 cells, so few cells reach three and rays
    // find plenty of gaps.
    for (int i = 0; i < 12000; ++i) {
        const Vec3 p = point(3);
        splats.add(p, 1);
        cells[cellOf(p)].first += p;
        ++cells[cellOf(p)].second;
    }
    std::erase_if(cells, [](const auto& cell) { return cell.second.second < 3; });
    const Surface surface = splats.build({.cellSize = kCell});
    ASSERT_EQ(surface.cellCount(), cells.size());

    // The reference looks at a point every half cell and stops at the first filled cell. The hit
    // is the mean of that cell's splats projected onto the ray, held between the previous sample
    // and this one: at s = 0.5 it lies between 0.375 and 0.5.
    const auto walk = [&](Vec3 from, Vec3 to) -> std::optional<Vec3> {
        const float range = distance(from, to);
        const Vec3 direction = (to - from) / range;
        for (float i = 0; i <= std::ceil(range / kStep); ++i) {
            const float s = std::min(i * kStep, range);
            const auto cell = cells.find(cellOf(from + direction * s));
            if (cell == cells.end()) continue;
            const float mean = dot(cell->second.first / cell->second.second - from, direction);
            return from + direction * std::clamp(mean, std::max(s - kStep, 0.0f), s);
        }
        return std::nullopt;
    };
    int hits = 0;
    for (int ray = 0; ray < 400; ++ray) {
        const Vec3 from = point(6), to = point(6);
        const auto expected = walk(from, to), hit = surface.raycast(from, to);
        ASSERT_EQ(hit.has_value(), expected.has_value());
        if (!hit) continue;
        EXPECT_THAT(*hit, IsAt(*expected));
        ++hits;
    }
    // Guards the comparison itself: with nearly all hits or nearly all misses, the loop would
    // prove little.
    EXPECT_THAT(hits, testing::AllOf(testing::Gt(50), testing::Lt(350)));
}

// Walking such rays cell by cell would practically not end. Floats near 1e9 are also 64 apart, yet
// the ray starting there must still find a cell at -5.05. Ends that are not finite give no hit.
TEST(Surface, RaysOfAnyLengthEnd) {
    Splats splats;
    splats.add({0.05f, 0.05f, -5.05f});
    const Surface surface = splats.build();
    EXPECT_TRUE(surface.raycast({0.05f, 0.05f, 0}, {0.05f, 0.05f, -1e15f}));
    EXPECT_TRUE(surface.raycast({0.05f, 0.05f, 1e9f}, {0.05f, 0.05f, -1e9f}));
    EXPECT_FALSE(surface.raycast({0.15f, 0.05f, 1e15f}, {0.15f, 0.05f, -1e15f}));
    EXPECT_FALSE(surface.raycast({}, {1e15f, 1e15f, 1e15f}));
    EXPECT_FALSE(surface.raycast({}, {0, INFINITY, NAN}));
}

// The surface held a cell before, so this also shows that a cancelled rebuild does not leave the
// old content behind.
TEST(Surface, ACancelledBuildIsEmpty) {
    Splats splats;
    splats.add({});
    Surface surface = splats.build();
    const std::atomic<bool> cancel = true;
    surface.build(splats.positions, splats.colours, {}, &cancel);
    EXPECT_EQ(surface.cellCount(), 0u);
}

// The first build is made large so that it is likely still at work when the second replaces it.
// The cell counts tell them apart: one for the first, two for the second.
TEST(SurfaceBuild, HandsOverTheNewestSurfaceOnce) {
    Splats one, two;
    one.add({}, 100000);
    two.add({});
    two.add(kUp);

    SurfaceBuild build;
    EXPECT_FALSE(build.take());
    build.start(one.positions, one.colours, {}, 0.1f);
    build.start(two.positions, two.colours, {}, 0.1f);
    std::unique_ptr<Surface> surface;
    while (!(surface = build.take())) {
        std::this_thread::yield();
    }
    EXPECT_EQ(surface->cellCount(), 2u);
    EXPECT_FALSE(build.take());

    build.start(two.positions, two.colours, {}, 0.1f);
    // Nothing may be handed over after this, whether or not the build had already finished.
    build.cancel();
    EXPECT_FALSE(build.take());
}

} // namespace
} // namespace mrd::nav
