#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "render/HeadlessGpu.h"
#include "render/VulkanContext.h"
#include "support/LogCapture.h"
#include "ui/StatusPanel.h"

namespace quest::test {

/// Fills the image with the colour of the list's last item, so that a test can tell from a layer's
/// pixels which content it shows.
class FlatPainter final : public mrd::ui::Painter {
public:
    struct Call {
        uint32_t color;
        std::thread::id thread;
    };

    bool ready() const override { return true; }
    bool paint(int width, int height, const mrd::ui::DisplayList& items, std::vector<uint8_t>& rgba,
               std::vector<mrd::ui::TextRun>*) override;
    bool addImage(const std::string&, const std::vector<uint8_t>&) override { return false; }
    bool addDecodedImage(const std::string&, mrd::Image) override { return false; }
    bool addImageFile(const std::string&, const std::string&, const mrd::ui::PictureLimits&,
                      std::string*) override {
        return false;
    }
    void removeImage(const std::string&) override {}

    /// Only the first `count` calls may end; the others wait for a larger count.
    void allow(size_t count);

    /// The calls begun so far, once there are at least `count`.
    std::vector<Call> calls(size_t count = 0);

    static constexpr uint32_t kFails = 0xBAD;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    size_t allowed_ = SIZE_MAX;
};

/// Stands in for the OpenXR loader: this program's swapchain calls end here. The images are real,
/// and a call that is out of order fails the test.
struct FakeRuntime {
    struct Swapchain {
        std::array<mrd::VulkanImage, 2> images;
        uint32_t acquired = 0, waited = 0, released = 0;
    };

    mrd::VulkanContext vulkan;
    std::vector<int64_t> formats = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_SRGB};
    size_t maxSwapchains = SIZE_MAX;
    std::map<std::string, XrResult> failOnce; ///< by the call's name
    std::list<Swapchain> swapchains;
    int uploads = 0;
};

class PanelRig : public testing::Test {
protected:
    void SetUp() override;

    /// The colour that a compositor would show for the layer; none for a null layer.
    std::optional<uint32_t> colorOf(const XrCompositionLayerBaseHeader* layer);

    static const XrCompositionLayerQuad& quad(const XrCompositionLayerBaseHeader* layer);
    static mrd::Pose poseOf(const XrCompositionLayerBaseHeader* layer);

    mrd::test::LogCapture log;
    mrd::test::HeadlessGpu gpu;
    FakeRuntime runtime;
    FlatPainter painter;
    StatusPanel::Setup setup; ///< without a thread
};

testing::AssertionResult isNear(mrd::Vec3 actual, mrd::Vec3 expected, float tolerance = 1e-4f);

} // namespace quest::test
