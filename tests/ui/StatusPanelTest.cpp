/*
 * Checks which content a StatusPanel shows, and when it paints and uploads it. Each content is
 * given a flat colour as its mark, which FlatPainter spreads over the image and shown() reads back
 * from the layer. A call of shown() asks the panel for its layer, as a frame would. The tests that
 * create the panel with a thread use the painter's allow and calls to hold and follow the worker.
 */
#include "ui/StatusPanel.h"

#include <gmock/gmock.h>

#include "PanelRig.h"

namespace quest::test {
namespace {

using testing::HasSubstr;

mrd::ui::DisplayList flat(uint32_t color) {
    return {{.color = color}};
}

// The coloured line comes last because FlatPainter takes the last item's colour.
std::vector<StatusLine> card(const char* headline, uint32_t bodyColor, uint32_t dot = 0) {
    return {{.text = headline, .size = 4, .dot = dot}, {.size = 4, .color = bodyColor}};
}

class StatusPanelTest : public PanelRig {
protected:
    void create(bool threaded = false) {
        setup.paintOnThread = threaded;
        ASSERT_TRUE(panel.create(setup, nullptr));
    }

    std::optional<uint32_t> shown() { return colorOf(panel.layer(XR_NULL_HANDLE)); }

    /// Runs frames until the panel shows something else than `before`.
    std::optional<uint32_t> shownAfter(std::optional<uint32_t> before) {
        // Each turn runs another frame, without a time limit, so `before` must be sure to give
        // way.
        while (shown() == before) {
            std::this_thread::yield();
        }
        return shown();
    }

    StatusPanel panel{&painter};
};

TEST_F(StatusPanelTest, GivesABlendedQuadBelowTheViewFacingTheEye) {
    create();
    // Format 43 is VK_FORMAT_R8G8B8A8_SRGB, which FakeRuntime lists second, so the panel prefers
    // it to the UNORM format before it.
    EXPECT_THAT(log.text(), HasSubstr("Status panel ready (2 images, VkFormat 43)"));
    EXPECT_FALSE(shown());
    panel.showItems(flat(1));

    const auto* layer = panel.layer(XR_NULL_HANDLE);
    ASSERT_EQ(colorOf(layer), 1u);
    EXPECT_EQ(layer->layerFlags, XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT);
    EXPECT_FLOAT_EQ(quad(layer).size.height, 0.42f / 4);
    const mrd::Pose pose = poseOf(layer);
    EXPECT_TRUE(isNear(pose.position, {0, -0.24f, -1}));
    // The eye is at the origin, so forward points from the eye through the panel, away from the
    // viewer.
    EXPECT_TRUE(isNear(pose.forward(), pose.position / length(pose.position)));
}

TEST_F(StatusPanelTest, UnchangedContentIsNeitherPaintedNorUploadedAgain) {
    create();
    for (int frame = 0; frame < 3; ++frame) {
        panel.showItems(flat(1));
        EXPECT_EQ(shown(), 1u);
        panel.hide();
        EXPECT_FALSE(shown());
    }
    EXPECT_EQ(painter.calls().size(), 1u);
    EXPECT_EQ(runtime.uploads, 1);

    panel.showLines(card("a", 2));
    panel.showLines(card("a", 2));
    EXPECT_EQ(shown(), 2u);
    // The third upload: the card took the place of colour 1, so that has to be sent again.
    panel.showItems(flat(1));
    EXPECT_EQ(shown(), 1u);
    EXPECT_EQ(runtime.uploads, 3);
}

TEST_F(StatusPanelTest, ACardUnderOneHeadlineIsRepaintedEvery300Milliseconds) {
    create();
    // Taken before the first paint, so the measured time can't fall short of the panel's own
    // interval.
    const auto start = mrd::Clock::now();
    panel.showLines(card("a", 1));
    while (shown() == 1u) {
        panel.showLines(card("a", 2));
    }
    EXPECT_GE(mrd::millisecondsSince(start), 300);

    panel.showLines(card("b", 3));
    EXPECT_EQ(shown(), 3u);
    // The headline is the same, but a new dot is shown without the wait.
    panel.showLines(card("b", 4, 0xFF00FF00));
    EXPECT_EQ(shown(), 4u);
}

TEST_F(StatusPanelTest, TheWorkerSkipsToTheNewestContent) {
    create(true);
    painter.allow(0);
    panel.showItems(flat(1));
    // The worker must have begun colour 1 before the others arrive, or a newer one could replace
    // it.
    painter.calls(1);
    for (uint32_t color = 2; color <= 5; ++color) {
        panel.showItems(flat(color));
        EXPECT_FALSE(shown());
    }
    // Colour 1 may end, but the next paint is held, so 1 stays up long enough to be seen.
    painter.allow(1);
    EXPECT_EQ(shownAfter(std::nullopt), 1u);
    painter.allow(SIZE_MAX);
    EXPECT_EQ(shownAfter(1), 5u);

    EXPECT_EQ(painter.calls().size(), 2u);
    for (const FlatPainter::Call& call : painter.calls()) {
        EXPECT_NE(call.thread, std::this_thread::get_id());
    }
}

TEST_F(StatusPanelTest, AClearedPanelShowsNothingEarlier) {
    create(true);
    painter.allow(1);
    panel.showLines(card("Untitled", 1));
    EXPECT_EQ(shownAfter(std::nullopt), 1u);

    // One text is up and another is being painted when a third replaces both.
    panel.clear();
    panel.showLines(card("Untitled", 2));
    painter.calls(2);
    panel.clear();
    panel.showLines(card("Untitled", 3));
    painter.allow(2);
    // Once the third paint has begun, the worker is done with the second, so colour 2 had its
    // chance to appear and must have been dropped.
    painter.calls(3);
    EXPECT_FALSE(shown());
    painter.allow(SIZE_MAX);
    EXPECT_EQ(shownAfter(std::nullopt), 3u);
}

TEST_F(StatusPanelTest, AFailedUploadIsResumedOnTheNextFrame) {
    create();
    // XR_TIMEOUT_EXPIRED is a success code in OpenXR, so a check for negative results alone would
    // miss it. After a failed wait the panel must not acquire again, or step reports a call out of
    // order.
    const std::pair<const char*, XrResult> faults[] = {
        {"xrAcquireSwapchainImage", XR_ERROR_RUNTIME_FAILURE},
        {"xrWaitSwapchainImage", XR_ERROR_RUNTIME_FAILURE},
        {"xrWaitSwapchainImage", XR_TIMEOUT_EXPIRED},
        {"xrReleaseSwapchainImage", XR_ERROR_RUNTIME_FAILURE}};
    uint32_t color = 0;
    for (const auto& [call, result] : faults) {
        runtime.failOnce[call] = result;
        panel.showItems(flat(++color));
        EXPECT_EQ(shown(), color) << call;
        EXPECT_TRUE(runtime.failOnce.empty());
    }
    EXPECT_EQ(painter.calls().size(), color);
}

TEST_F(StatusPanelTest, AFailedPaintKeepsTheImage) {
    create();
    panel.showItems(flat(1));
    panel.showItems(flat(FlatPainter::kFails));
    EXPECT_EQ(shown(), 1u);
}

TEST_F(StatusPanelTest, SaysWhyItCouldNotBeMadeAndThenShowsNothing) {
    std::string error;
    runtime.maxSwapchains = 0;
    EXPECT_FALSE(panel.create(setup, &error));
    // The number is XR_ERROR_LIMIT_REACHED, from the fake's xrCreateSwapchain.
    EXPECT_EQ(error, "xrCreateSwapchain (-10)");
    panel.showItems(flat(1));
    EXPECT_FALSE(shown());

    runtime.formats = {VK_FORMAT_B8G8R8A8_SRGB};
    // No swapchain may be made here either, so this error shows that the format is chosen first.
    EXPECT_FALSE(makeStatusPanel(&painter)->create(setup, &error));
    EXPECT_EQ(error, "no RGBA8 swapchain format");
}

} // namespace
} // namespace quest::test
