/*
 * Checks how a splat set reorders, thins, cuts, copies and joins its parallel arrays without
 * mixing up their elements. The tests build a set in which each float holds its own index, run one
 * or more operations, and read back through origins which splats are left and in what order. The
 * spherical harmonics are followed apart from that, through the labels and the palette that they
 * index. Bounds are compared with those of the numbered positions, which shows where an operation
 * keeps them instead of computing them again.
 */
#include "splat/SplatSet.h"

#include <bit>
#include <numeric>

#include <gmock/gmock.h>

namespace mrd {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Each value is its own index, so every splat and every coefficient can be told apart.
SplatSet numbered(uint32_t count, uint32_t bands) {
    SplatSet set;
    set.reset(count, bands);
    for (auto* array :
         {&set.positions, &set.rotations, &set.scales, &set.colours, &set.shPalette}) {
        std::iota(array->begin(), array->end(), 0.0f);
    }
    // The bounds follow from the positions, so they are computed after the fill: splat i lies at
    // (3i, 3i + 1, 3i + 2).
    set.computeBounds();
    return set;
}

// Which of the numbered splats a set holds; -1 for one whose attributes have come apart.
std::vector<int> origins(const SplatSet& set) {
    std::vector<int> result;
    for (size_t i = 0; i < set.count; ++i) {
        const float n = set.positions[3 * i] / 3;
        // One value from each other array must agree with the position. Splat 2 has 6 as its first
        // position value, and so needs 8 in scales, 8 in rotations and 11 in colours.
        const bool whole = set.scales[3 * i + 2] == 3 * n + 2 && set.rotations[4 * i] == 4 * n &&
                           set.colours[4 * i + 3] == 4 * n + 3;
        result.push_back(whole ? int(n) : -1);
    }
    return result;
}

// The expected order, worked out the slow way: reverse the bits of each index below the next power
// of two and drop those past the end. For 5 splats the indices 0 to 7 reverse to 0, 4, 2, 6, 1, 5,
// 3, 7, which leaves 0, 4, 2, 1, 3. A count of 0 gives an empty order.
std::vector<int> bitReversedOrder(uint32_t count) {
    std::vector<int> order;
    for (uint32_t j = 0, end = std::bit_ceil(count); j < end; ++j) {
        uint32_t reversed = 0;
        for (uint32_t bit = 1; bit < end; bit *= 2) {
            reversed = 2 * reversed + ((j & bit) != 0);
        }
        if (reversed < count) order.push_back(int(reversed));
    }
    return order;
}

TEST(SplatSet, SpreadOrderIsTheBitReversalAtEverySize) {
    ASSERT_THAT(bitReversedOrder(5), ElementsAre(0, 4, 2, 1, 3));
    std::vector<uint32_t> counts(70);
    std::iota(counts.begin(), counts.end(), 0);
    counts.insert(counts.end(), {1023, 1024, 1025, 140001});
    for (const uint32_t count : counts) {
        // Odd counts get one band and even counts none, so both kinds of set are covered. The
        // labels move with their splats while the palette stays as it was.
        SplatSet set = numbered(count, count % 2);
        const SplatArray<float> palette = set.shPalette;
        set.spreadOrder();
        const std::vector<int> order = bitReversedOrder(count);
        ASSERT_EQ(origins(set), order) << count;
        ASSERT_THAT(set.shLabels, ElementsAreArray(count % 2 ? order : std::vector<int>()))
            << count;
        ASSERT_EQ(set.shPalette, palette) << count;
    }
}

TEST(SplatSet, ThinningAndTruncatingKeepTheBounds) {
    SplatSet set = numbered(10, 1);
    // Neither 0 nor the full count removes a splat, as the thinning below still starts from all
    // ten.
    for (const uint32_t all : {0, 10}) {
        set.thinTo(all);
        set.truncate(all);
    }
    set.thinTo(4);
    // Evenly spaced picks, rounded down: 0, 2.5, 5 and 7.5 become 0, 2, 5 and 7.
    EXPECT_THAT(origins(set), ElementsAre(0, 2, 5, 7));
    set.truncate(3);
    EXPECT_THAT(origins(set), ElementsAre(0, 2, 5));
    EXPECT_THAT(set.shLabels, ElementsAre(0, 1, 2));
    // Thinning packed the palette to its four splats, and truncating cut the labels but not the
    // palette. Entry 2 is that of splat 5, so it starts at 5 * 9 = 45.
    EXPECT_EQ(set.shPaletteSize, 4u);
    EXPECT_EQ(set.shPalette[2 * 9], 5 * 9);
    // Still the position of splat 9, which is gone.
    EXPECT_EQ(set.boundsMax, (Vec3{27, 28, 29}));
}

TEST(SplatSet, ASubsetCompactsAPerSplatPaletteAndKeepsASharedOne) {
    SplatSet set = numbered(5, 1);
    set.shLabels[1] = kNoShLabel;
    SplatSet subset = subsetSplats(set, {4, 1, 4});
    EXPECT_THAT(origins(subset), ElementsAre(4, 1, 4));
    // Splat 4 is taken twice and gets an entry for each copy, while splat 1 has no label and takes
    // up none.
    EXPECT_THAT(subset.shLabels, ElementsAre(0, -1, 1));
    ASSERT_EQ(subset.shPalette.size(), 2 * 9u);
    EXPECT_EQ(subset.shPalette[9], 4 * 9);

    // A palette size other than the splat count marks the palette as shared, so labels and palette
    // are carried over unchanged.
    set.shPaletteSize = 3;
    subset = subsetSplats(set, {4, 2});
    EXPECT_THAT(subset.shLabels, ElementsAre(4, 2));
    EXPECT_EQ(subset.shPalette, set.shPalette);
}

TEST(SplatSet, AppendingKeepsTheBandsThatBothSetsHave) {
    for (const auto& [first, second] : {std::pair{3u, 1u}, {1u, 2u}}) {
        SplatSet set, other = numbered(2, second);
        set.append(numbered(3, first));
        set.append({});
        // Label 3 is past the end of a three-entry palette and comes out as no label. The other
        // set's label 1 moves up by those three entries to 4.
        set.shLabels[0] = 3;
        other.shLabels[0] = kNoShLabel;
        other.boundsMin.y = -7;
        set.append(other);
        EXPECT_THAT(origins(set), ElementsAre(0, 1, 2, 0, 1));
        EXPECT_THAT(set.shLabels, ElementsAre(-1, 1, 2, -1, 4));
        EXPECT_EQ(set.shBands, 1u);
        ASSERT_EQ(set.shPalette.size(), set.shPaletteSize * 9u);
        // Each entry keeps its first 9 floats, so the last one kept comes from 8 past the entry's
        // old start. From a one-band set, entry 1 ends with 9 + 8 = 17.
        EXPECT_EQ(set.shPalette[1 * 9 + 8], shEntryFloats(first) + 8);
        EXPECT_EQ(set.shPalette[4 * 9 + 8], shEntryFloats(second) + 8);
        // The -7 was written to the other set's bounds alone, so it shows that appending merges
        // the stored bounds.
        EXPECT_EQ(set.boundsMin, (Vec3{0, -7, 2}));
        EXPECT_EQ(set.boundsMax, (Vec3{6, 7, 8}));

        set.append(numbered(1, 0));
        EXPECT_EQ(set.shBands + set.shPaletteSize + set.shLabels.size() + set.shPalette.size(), 0u);
    }
}

TEST(SplatSet, RotationsAndBoundsSurviveValuesThatAreNotFinite) {
    SplatSet set = numbered(3, 0);
    set.setRotation(0, 0, 0, 3, 4);
    set.setRotation(1, 0, 0, 0, 0);
    set.setRotation(2, NAN, 1, 0, 0);
    // The 3 and 4, scaled to unit length, were the last two arguments but are stored second and
    // third. A rotation of length zero or with a NaN becomes 0, 0, 0, 1.
    EXPECT_THAT(set.rotations, ElementsAre(0, 0.6f, 0.8f, 0, 0, 0, 0, 1, 0, 0, 0, 1));

    set.positions[6] = NAN;
    set.positions[7] = INFINITY;
    set.computeBounds();
    // A NaN is passed over, but an infinity counts until only finite values are asked for. Each
    // component is judged alone: the z of splat 2 still gives the 8.
    EXPECT_EQ(set.boundsMax, (Vec3{3, INFINITY, 8}));
    set.computeFiniteBounds();
    EXPECT_EQ(set.boundsMax, (Vec3{3, 4, 8}));
    EXPECT_EQ(numbered(0, 0).boundsMin, Vec3{});
}

} // namespace
} // namespace mrd
