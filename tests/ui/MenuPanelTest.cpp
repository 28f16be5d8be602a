/*
 * Drives a real MenuPanel through the rig's painter and runtime and looks at the layers it hands
 * out. After show() has created, placed and filled the panel, a test points a ray with pointAt and
 * then asks for the layers, since these reflect the last pointer and content given. Layers are
 * told apart by pixel width and come in the order page, highlight, beam, cursor, with those that
 * don't apply left out. Counts of painter calls and uploads reveal whether a page was painted
 * again.
 */
#include "ui/MenuPanel.h"

#include <gmock/gmock.h>

#include "PanelRig.h"
#include "ui/Palette.h"

namespace quest::test {
namespace {

using mrd::Pose;
using mrd::Vec3;
using testing::ElementsAre;
using testing::HasSubstr;

// Metres per pixel: the panel is 1024 pixels and 0.667 m wide.
constexpr float kPixel = 0.667f / 1024;
// Turned and away from the origin, so that mixing up page and world axes shows in the results.
const Pose kHead{mrd::axisAngle(mrd::kUp, 2), {3, 1.6f, -2}};

/// Two half buttons at y 156, and a disabled and an enabled full one at 288 and 420; 580 high.
MenuModel page() {
    return {.title = "Page",
            .entries = {{.id = MenuButton::SortFeatured, .halfWidth = true},
                        {.id = MenuButton::SortNewest, .halfWidth = true},
                        {.id = MenuButton::NewScan, .enabled = false},
                        {.id = MenuButton::MyScans}}};
}

class MenuPanelTest : public PanelRig {
protected:
    void show() {
        ASSERT_TRUE(menu.create(setup, nullptr));
        menu.placeInFront(kHead, 0);
        menu.setContent(page());
    }

    LayerList layers(std::optional<Pose> head = kHead) {
        LayerList list;
        menu.layers(XR_NULL_HANDLE, head, list);
        return list;
    }

    /// Each layer is known by its width in pixels.
    std::vector<int> layerWidths() {
        std::vector<int> widths;
        for (const auto* layer : layers()) {
            widths.push_back(quad(layer).subImage.imageRect.extent.width);
        }
        return widths;
    }

    Pose pagePose() { return poseOf(layers().at(0)); }

    // The pose sits at the centre of the full 1024 by 920 panel, so pixel (512, 460) is its origin
    // even for a shorter page. Pixel y grows downward, hence the flipped sign.
    Vec3 pagePoint(float x, float y, float inFront = 0) {
        const Pose pose = pagePose();
        return pose.position +
               rotate(pose.orientation, {(x - 512) * kPixel, (460 - y) * kPixel, inFront});
    }

    Pose aimAt(float x, float y, float distance = 0.8f, float slant = 0.3f) {
        // Steps back from the target along the ray, so the ray meets the page at exactly that
        // distance. A negative distance starts it beyond the page, and a slant of pi brings it
        // from behind.
        Pose aim{pagePose().orientation * mrd::axisAngle(mrd::kUp, slant)};
        aim.position = pagePoint(x, y) - aim.forward() * distance;
        return aim;
    }

    MenuPanel menu{&painter};
};

TEST_F(MenuPanelTest, FindsWhatTheRayMeets) {
    show();
    const struct {
        const char* what;
        std::optional<Pose> aim;
        MenuButton button;
        std::vector<int> layers;
    } cases[] = {
        {"left half", aimAt(57, 157), MenuButton::SortFeatured, {1024, 458, 32, 64}},
        {"right half", aimAt(967, 259), MenuButton::SortNewest, {1024, 458, 32, 64}},
        {"full width", aimAt(512, 470), MenuButton::MyScans, {1024, 928, 32, 64}},
        {"between two", aimAt(512, 200), MenuButton::None, {1024, 32, 64}},
        {"disabled", aimAt(512, 340), MenuButton::None, {1024, 32, 64}},
        {"below the content", aimAt(512, 582), MenuButton::None, {1024, 32}},
        {"beside the page", aimAt(-2, 470), MenuButton::None, {1024, 32}},
        {"too far", aimAt(512, 470, 11), MenuButton::None, {1024, 32}},
        {"past the page", aimAt(512, 470, -0.1f), MenuButton::None, {1024, 32}},
        {"from behind", aimAt(512, 470, 1, mrd::kPi), MenuButton::None, {1024, 32}},
        {"no pointer", std::nullopt, MenuButton::None, {1024}},
    };
    const size_t painted = painter.calls().size();
    for (const auto& [what, aim, button, widths] : cases) {
        EXPECT_EQ(menu.pointAt(aim, false), button) << what;
        // Setting an equal page must neither drop the pointer nor paint, which the unchanged call
        // count confirms.
        menu.setContent(page());
        EXPECT_EQ(layerWidths(), widths) << what;
    }
    EXPECT_EQ(painter.calls().size(), painted);
}

TEST_F(MenuPanelTest, PlacesHighlightBeamAndCursor) {
    show();
    const Pose aim = aimAt(600, 170);
    menu.pointAt(aim, true);
    const LayerList list = layers();
    ASSERT_EQ(list.size(), 4u);
    const auto *highlight = list[1], *beam = list[2], *cursor = list[3];

    // The right button's centre is 526 + 442 / 2 = 747 across and 156 + 104 / 2 = 208 down.
    // Highlight and cursor float a millimetre in front of the page.
    EXPECT_TRUE(isNear(poseOf(highlight).position, pagePoint(747, 208, 0.001f)));
    EXPECT_FLOAT_EQ(quad(highlight).size.height, 120 * kPixel);
    EXPECT_TRUE(isNear(poseOf(cursor).position, pagePoint(600, 170, 0.001f)));
    EXPECT_EQ(colorOf(cursor), palette::kAccent);

    const Pose strip = poseOf(beam);
    EXPECT_NEAR(quad(beam).size.height, 0.8f, 1e-4f);
    // The beam is centred on the ray, so half its 0.8 m length ahead lies the point it hits.
    EXPECT_TRUE(isNear(strip.position + strip.up() * 0.4f, pagePoint(600, 170)));
    // The strip turns about the ray until its flat side faces the head.
    EXPECT_NEAR(dot(strip.right(), kHead.position - strip.position), 0, 1e-4f);
    EXPECT_LT(dot(strip.forward(), kHead.position - strip.position), 0);

    // Without a head, a ray square to the page has no side to turn to.
    const Pose square = aimAt(512, 700, 0.8f, 0);
    menu.pointAt(square, false);
    EXPECT_TRUE(isNear(poseOf(layers(std::nullopt).back()).up(), square.forward()));
    EXPECT_FLOAT_EQ(quad(layers().back()).size.height, 0.6f);
}

TEST_F(MenuPanelTest, DropsThePointerWithItsButtonOrThePage) {
    show();
    const Pose aim = aimAt(512, 470);
    menu.pointAt(aim, false);
    menu.setContent({.title = "No buttons"});
    // The highlight goes with its button, while beam and cursor wait for the next pointAt.
    EXPECT_THAT(layerWidths(), ElementsAre(1024, 32, 64));

    menu.hide();
    EXPECT_EQ(menu.pointAt(aim, true), MenuButton::None);
    EXPECT_THAT(layerWidths(), ElementsAre());
    const int uploads = runtime.uploads;
    // The same content brings the hidden page back without an upload, and the old pointer doesn't
    // return.
    menu.setContent({.title = "No buttons"});
    EXPECT_THAT(layerWidths(), ElementsAre(1024));
    EXPECT_EQ(runtime.uploads, uploads);
}

TEST_F(MenuPanelTest, ProgressAloneIsRepaintedEvery150Milliseconds) {
    show();
    // Taken before the first paint, so the measured time can't come out shorter than the interval.
    const auto start = mrd::Clock::now();
    menu.setContent({.title = "Opening", .progress = 0.1f});
    const int uploads = runtime.uploads;
    // Offers the same new progress until it is accepted; a panel that never repainted would keep
    // this loop running.
    while (runtime.uploads == uploads) {
        menu.setContent({.title = "Opening", .progress = 0.2f});
    }
    EXPECT_GE(mrd::millisecondsSince(start), 150);

    // A changed title doesn't wait, so it adds a second upload at once.
    menu.setContent({.title = "Unpacking", .progress = 0.3f});
    EXPECT_EQ(runtime.uploads, uploads + 2);
}

TEST_F(MenuPanelTest, FollowsTheHeadUnlessPointedAtOrPlacedAside) {
    show();
    const auto movesAway = [&] {
        const Pose before = pagePose();
        // This head looks in another direction, so a panel that is free to follow has to move.
        menu.follow({.position = kHead.position}, 0.1f);
        return pagePose() != before;
    };
    // There is no button at y 50: pointing at the page is enough to hold it still.
    menu.pointAt(aimAt(512, 50), false);
    EXPECT_FALSE(movesAway());
    // A held trigger also stops the panel, even without a ray.
    menu.pointAt(std::nullopt, true);
    EXPECT_FALSE(movesAway());
    menu.pointAt(std::nullopt, false);
    EXPECT_TRUE(movesAway());

    menu.placeInFront(kHead, 0.8f);
    // A positive angle puts the panel to the left, sin(0.8) = 0.72 m aside at a distance of 1 m.
    EXPECT_NEAR(dot(pagePose().position - kHead.position, kHead.right()), -std::sin(0.8f), 1e-4f);
    EXPECT_FALSE(movesAway());
}

TEST_F(MenuPanelTest, WorksWithoutOverlaysAndWarnsOfATallPage) {
    // Has to be set before show(), which creates the swapchains. The page takes the only one, so
    // the overlays fail but pointing still works.
    runtime.maxSwapchains = 1;
    show();
    EXPECT_THAT(log.text(), HasSubstr("Menu: no pointer overlays: xrCreateSwapchain (-10)"));
    EXPECT_EQ(menu.pointAt(aimAt(512, 470), true), MenuButton::MyScans);
    EXPECT_THAT(layerWidths(), ElementsAre(1024));

    menu.setContent({.title = "Tall", .entries = std::vector<MenuEntry>(6)});
    EXPECT_THAT(log.text(), HasSubstr("Menu: \"Tall\" is taller than the panel (920 px)"));
}

} // namespace
} // namespace quest::test
