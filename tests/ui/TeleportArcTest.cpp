/*
 * Checks the quads that a TeleportArc makes from a list of points: strips along the arc, turned to
 * the eye, and a flat mark at its end when the target is valid. The poses are compared with joints
 * worked out by hand, and the colours are read back through PanelRig.
 */
#include "ui/TeleportArc.h"

#include "PanelRig.h"

namespace quest::test {
namespace {

using mrd::Vec3;

class TeleportArcTest : public PanelRig {
protected:
    LayerList layersOf(std::vector<Vec3> points, bool valid, std::optional<mrd::Pose> head = {}) {
        arc.points = std::move(points);
        arc.valid = valid;
        arc.visible = true;
        LayerList list;
        arc.layers(XR_NULL_HANDLE, head, list);
        return list;
    }

    TeleportArc arc{&painter};
};

TEST_F(TeleportArcTest, StripsFollowTheArcAndFaceTheEye) {
    ASSERT_TRUE(arc.create(setup, nullptr));
    const Vec3 eye{0.5f, 2.5f, 1};
    const LayerList layers = layersOf({{0, 2, 0}, {0, 2, -2}, {0, 0, -2}}, true, {{{}, eye}});
    ASSERT_EQ(layers.size(), 5u);

    // The arc is 4 m long, so its four strips are 1 m each and the second joint falls between the
    // given points.
    const Vec3 joints[] = {{0, 2, 0}, {0, 2, -1}, {0, 2, -2}, {0, 1, -2}, {0, 0, -2}};
    for (int i = 0; i < 4; ++i) {
        const mrd::Pose strip = poseOf(layers[i]);
        // up() has length 1, like the strip, so half of it reaches from the centre to either end.
        EXPECT_TRUE(isNear(strip.position - strip.up() / 2, joints[i]));
        EXPECT_TRUE(isNear(strip.position + strip.up() / 2, joints[i + 1]));
        EXPECT_NEAR(dot(strip.right(), eye - strip.position), 0, 1e-4f);
        EXPECT_LT(dot(strip.forward(), eye - strip.position), 0);
        // The extra 0.02 makes neighbouring strips overlap at the joints.
        EXPECT_FLOAT_EQ(quad(layers[i]).size.height, 1.02f);
        EXPECT_EQ(colorOf(layers[i]), 0xE6F7F5EF);
    }
    EXPECT_TRUE(isNear(poseOf(layers[4]).position, {0, 0.01f, -2}));
    EXPECT_TRUE(isNear(poseOf(layers[4]).forward(), -mrd::kUp));
    EXPECT_FLOAT_EQ(quad(layers[4]).size.height, 0.5f);
}

TEST_F(TeleportArcTest, DegenerateArcsGiveOnlySoundLayers) {
    ASSERT_TRUE(arc.create(setup, nullptr));
    EXPECT_EQ(layersOf({}, true).size(), 0u);
    // A single point has no length for strips, so just the mark is left.
    EXPECT_EQ(layersOf({{1, 0, 1}}, true).size(), 1u);
    EXPECT_EQ(layersOf({{1, 0, 1}, {1, 0.002f, 1}}, false).size(), 0u);

    // Straight below the eye that stands in for a missing head.
    const LayerList layers = layersOf({{0, 1, 0}, {0, 0, 0}}, false);
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_TRUE(isNear(poseOf(layers[0]).up(), -mrd::kUp));
    // The strip runs along the line of sight, which leaves its turn about that line open; kForward
    // settles it.
    EXPECT_TRUE(isNear(poseOf(layers[0]).forward(), mrd::kForward));
    EXPECT_EQ(colorOf(layers[0]), 0xE6FF453A);
}

} // namespace
} // namespace quest::test
