/*
 * Checks how a level of detail is chosen for each leaf of a scene and which splat indices follow
 * from it. chooseLeafLevels starts every leaf at its coarsest level that is present and refines
 * one step at a time within the budget; selectLod then lists the ranges of the chosen levels and
 * thins the list if it is still too long. Level 0 is the finest, and -1 means that a leaf has
 * nothing to show.
 */
#include "splat/Lod.h"

#include <gmock/gmock.h>

#include <limits>

namespace mrd {
namespace {

using Levels = std::vector<int32_t>;
using Indices = std::vector<uint32_t>;

/// A unit box `distance` along X from the origin. A count of 0 is a level that isn't present.
LodLeaf leafAt(float distance, const std::vector<uint32_t>& counts) {
    // Centred on the X axis, so that for an eye at the origin the nearest point of the box is
    // exactly `distance` away; a negative value can put the eye inside.
    LodLeaf leaf{{distance, -0.5f, -0.5f}, {distance + 1, 0.5f, 0.5f}};
    for (const uint32_t count : counts) {
        leaf.levels.push_back({.count = count, .present = count > 0});
    }
    return leaf;
}

TEST(Lod, RefinesTheNearestAndCoarsestLeafUntilAStepDoesNotFit) {
    // At their coarsest the two take 10 + 10 = 20. With a budget of 39 there is room for one step
    // of 10 but not for both, so the result shows which leaf went first.
    const LodLeaf farCoarse = leafAt(10, {100, 20, 10}), nearFine = leafAt(2, {20, 10});
    const struct {
        const char* name;
        std::vector<LodLeaf> leaves;
        uint64_t budget;
        Levels levels;
        uint64_t total;
    } cases[] = {
        {"no leaves", {}, 100, {}, 0},
        {"no levels", {leafAt(1, {}), leafAt(1, {0, 0})}, 100, {-1, -1}, 0},
        {"coarsest levels over the budget", {farCoarse, nearFine}, 0, {2, 1}, 20},
        {"five times nearer beats one level", {farCoarse, nearFine}, 39, {2, 0}, 30},
        {"twice nearer does not", {farCoarse, leafAt(5, {20, 10})}, 39, {1, 1}, 30},
        {"exactly the budget", {farCoarse, nearFine}, 120, {0, 0}, 120},
        {"a gap", {leafAt(1, {50, 0, 10})}, 50, {0}, 50},
        {"a tie", {nearFine, nearFine}, 30, {0, 1}, 30},
        {"the eye inside", {leafAt(0.01f, {20, 10}), leafAt(-0.5f, {20, 10})}, 30, {1, 0}, 30},
        {"no second try", {leafAt(1, {99, 10}), nearFine}, 50, {1, 1}, 20},
        {"a smaller finer level", {leafAt(1, {5, 10})}, 5, {0}, 5},
    };
    // In "a gap" the step goes from level 2 straight to 0. In "no second try" the nearest leaf
    // would need 20 + 89 = 109 of 50, and that ends the refining, although the other leaf's step
    // to 30 would fit. In the last case the finer level is smaller, so the step lowers the total
    // from 10 to 5.
    for (const auto& test : cases) {
        const LodChoice choice = chooseLeafLevels(test.leaves, {}, {.budget = test.budget});
        EXPECT_EQ(choice.levels, test.levels) << test.name;
        EXPECT_EQ(choice.total, test.total) << test.name;
    }
}

TEST(Lod, ListsTheChosenRangesAndThinsThemEvenly) {
    // The last leaf has a count of 1 but no entry in the ranges, so it adds to the total and lists
    // nothing.
    const LodTree tree{{leafAt(1, {4, 3}), leafAt(2, {}), leafAt(9, {9, 7}), leafAt(9, {1})},
                       {{{0, 4}, {10, 3}}, {}, {{30, 9}, {20, 7}}}};
    // The 99 shows that old contents are replaced, not added to.
    Indices indices{99};
    // The coarsest levels take 3 + 7 + 1 = 11; refining the first leaf makes 12, and the next step
    // would make 14.
    selectLod(tree, {}, 12, indices);
    EXPECT_EQ(indices, (Indices{0, 1, 2, 3, 20, 21, 22, 23, 24, 25, 26}));
    // A budget of 0 keeps the coarsest levels and turns the thinning off.
    selectLod(tree, {}, 0, indices);
    EXPECT_EQ(indices, (Indices{10, 11, 12, 20, 21, 22, 23, 24, 25, 26}));
    // The total is the one before thinning. Of the ten indices listed, those at places 0, 2, 5 and
    // 7 are kept, which is i * 10 / 4 rounded down.
    EXPECT_EQ(selectLod(tree, {}, 4, indices).total, 11u);
    EXPECT_EQ(indices, (Indices{10, 12, 22, 24}));
    selectLod({}, {}, 4, indices);
    EXPECT_EQ(indices, Indices{});
}

TEST(Lod, OverlappingLeavesNeverListMoreThanTheSceneHas) {
    const size_t leaves = 20'000;
    const LodTree tree{std::vector(leaves, leafAt(1, {500'000})),
                       std::vector(leaves, std::vector<LeafRange>{{0, 500'000}})};
    Indices indices;
    for (const uint32_t budget : {0u, std::numeric_limits<uint32_t>::max()}) {
        // 20,000 times 500,000 doesn't fit in 32 bits, so the total has to be 64 bits wide;
        // listing that many indices would take 40 GB.
        EXPECT_EQ(selectLod(tree, {}, budget, indices).total, 10'000'000'000u);
        EXPECT_EQ(indices.size(), 500'000u);
    }
}

TEST(Lod, TakesTheEyeIntoModelSpace) {
    Mat4 model;
    // Scales X by 2 and, as the matrix is stored by columns, moves Y by 1. Undone for (4, 3, 2),
    // that gives 4 / 2, 3 - 1 and 2.
    model[0] = 2, model[13] = 1;
    Vec3 eye{7, 7, 7};
    // A matrix of zeros has no inverse; the output then keeps its old value.
    EXPECT_FALSE(inverseTransformPoint({.m = {}}, {4, 3, 2}, eye));
    EXPECT_EQ(eye, (Vec3{7, 7, 7}));
    EXPECT_TRUE(inverseTransformPoint(model, {4, 3, 2}, eye));
    EXPECT_EQ(eye, (Vec3{2, 2, 2}));
}

} // namespace
} // namespace mrd
