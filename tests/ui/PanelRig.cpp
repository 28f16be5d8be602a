/*
 * Stands in for the OpenXR swapchain functions with real Vulkan images, and reads a pixel back
 * from them so that a test can see what would be on show. SetUp points `current` at the fixture's
 * runtime, which is how the free xr functions reach it, so it has to run before them. Acquire,
 * wait and release advance a swapchain's three counters, and colorOf derives the image on show
 * from the last of these. FlatPainter::paint blocks until the test allows it to end, which lets a
 * test hold a painting thread at a known point.
 */
#include "PanelRig.h"

#include <cstring>

#include "ui/OpenXr.h"

using quest::test::FakeRuntime;

namespace {

FakeRuntime* current = nullptr;

// A handle is the address of an element of the runtime's std::list, whose elements stay in place
// while others come and go.
FakeRuntime::Swapchain& swapchainOf(XrSwapchain handle) {
    return *reinterpret_cast<FakeRuntime::Swapchain*>(handle);
}

/// Counts one of an image's three steps, which must come in turn.
XrResult step(const char* call, bool inTurn, uint32_t& count) {
    EXPECT_TRUE(inTurn) << call << " is out of order";
    // extract takes the fault out of the map, so it strikes once. The count stays as it was, which
    // keeps a repeated call in turn.
    if (const auto fault = current->failOnce.extract(call)) return fault.mapped();
    ++count;
    return XR_SUCCESS;
}

} // namespace

XrResult xrEnumerateSwapchainFormats(XrSession, uint32_t room, uint32_t* count, int64_t* formats) {
    *count = uint32_t(current->formats.size());
    // A caller with `room` 0 asks for the count alone. Otherwise the whole list is copied, so
    // `room` must be at least that count.
    if (room > 0) std::ranges::copy(current->formats, formats);
    return XR_SUCCESS;
}

XrResult xrCreateSwapchain(XrSession, const XrSwapchainCreateInfo* info, XrSwapchain* handle) {
    // A refusal comes before emplace_back and so leaves no swapchain behind. With a maximum of 0,
    // even the first call is refused.
    if (current->swapchains.size() >= current->maxSwapchains) return XR_ERROR_LIMIT_REACHED;
    FakeRuntime::Swapchain& swapchain = current->swapchains.emplace_back();
    // Usage as a transfer source is what lets colorOf copy a pixel out.
    const mrd::ImageShape shape{.width = info->width,
                                .height = info->height,
                                .format = VkFormat(info->format),
                                .usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                         VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                         VK_IMAGE_USAGE_TRANSFER_SRC_BIT};
    for (mrd::VulkanImage& image : swapchain.images) {
        EXPECT_TRUE(current->vulkan.createImage(shape, image, nullptr));
    }
    *handle = reinterpret_cast<XrSwapchain>(&swapchain);
    return XR_SUCCESS;
}

XrResult xrDestroySwapchain(XrSwapchain handle) {
    current->swapchains.remove_if(
        [&](const auto& other) { return &other == &swapchainOf(handle); });
    return XR_SUCCESS;
}

XrResult xrEnumerateSwapchainImages(XrSwapchain handle, uint32_t room, uint32_t* count,
                                    XrSwapchainImageBaseHeader* records) {
    const auto& images = swapchainOf(handle).images;
    *count = uint32_t(images.size());
    for (uint32_t i = 0; i < room; ++i) {
        // The cast comes before the index, because the caller's array has the stride of the larger
        // Vulkan struct, not of the base header.
        reinterpret_cast<XrSwapchainImageVulkanKHR*>(records)[i].image = images[i].image.get();
    }
    return XR_SUCCESS;
}

XrResult xrAcquireSwapchainImage(XrSwapchain handle, const XrSwapchainImageAcquireInfo*,
                                 uint32_t* index) {
    // The index is taken before step raises `acquired`: with two images, successive calls give 0,
    // 1, 0. A failed call gives the same index again.
    FakeRuntime::Swapchain& swapchain = swapchainOf(handle);
    *index = swapchain.acquired % swapchain.images.size();
    return step(__func__, swapchain.acquired == swapchain.released, swapchain.acquired);
}

XrResult xrWaitSwapchainImage(XrSwapchain handle, const XrSwapchainImageWaitInfo*) {
    FakeRuntime::Swapchain& swapchain = swapchainOf(handle);
    return step(__func__, swapchain.waited < swapchain.acquired, swapchain.waited);
}

XrResult xrReleaseSwapchainImage(XrSwapchain handle, const XrSwapchainImageReleaseInfo*) {
    FakeRuntime::Swapchain& swapchain = swapchainOf(handle);
    // Counted before step, so a release that fails counts as an upload too.
    ++current->uploads;
    return step(__func__, swapchain.released < swapchain.waited, swapchain.released);
}

namespace quest::test {

bool FlatPainter::paint(int width, int height, const mrd::ui::DisplayList& items,
                        std::vector<uint8_t>& rgba, std::vector<mrd::ui::TextRun>*) {
    const uint32_t color = items.back().color;
    std::unique_lock lock(mutex_);
    // Recorded before the wait, so calls(n) can return while the nth paint is still held.
    calls_.push_back({color, std::this_thread::get_id()});
    changed_.notify_all();
    // `number` is this call's own place, counted from 1 and captured before the wait gives up the
    // lock. After allow(1), call 1 goes on and call 2 stays.
    changed_.wait(lock, [this, number = calls_.size()] { return number <= allowed_; });
    if (color == kFails) return false;

    const std::vector<uint32_t> pixels(size_t(width) * height, color);
    rgba.resize(pixels.size() * sizeof color);
    std::memcpy(rgba.data(), pixels.data(), rgba.size());
    return true;
}

void FlatPainter::allow(size_t count) {
    const std::lock_guard lock(mutex_);
    allowed_ = count;
    changed_.notify_all();
}

std::vector<FlatPainter::Call> FlatPainter::calls(size_t count) {
    std::unique_lock lock(mutex_);
    // There is no time limit, so the test must be sure that `count` paints will begin.
    changed_.wait(lock, [&] { return calls_.size() >= count; });
    return calls_;
}

void PanelRig::SetUp() {
    const mrd::VulkanDevice& device = gpu.handles();
    // If this fails, SetUp returns early and GoogleTest skips the test's body.
    ASSERT_TRUE(runtime.vulkan.init(device, nullptr));
    current = &runtime;
    setup = {.physicalDevice = device.physicalDevice,
             .device = device.device,
             .queueFamily = device.queueFamily,
             .queue = device.queue,
             .width = 64,
             .height = 16,
             .paintOnThread = false};
}

std::optional<uint32_t> PanelRig::colorOf(const XrCompositionLayerBaseHeader* layer) {
    using mrd::VulkanContext;
    if (!layer) return std::nullopt;
    const XrSwapchainSubImage& shown = quad(layer).subImage;
    const FakeRuntime::Swapchain& swapchain = swapchainOf(shown.swapchain);
    // With nothing released, `released - 1` would wrap round and pick image 1, which holds no
    // finished content.
    EXPECT_GT(swapchain.released, 0u);
    const VkImage image =
        swapchain.images[(swapchain.released - 1) % swapchain.images.size()].image.get();

    uint32_t color = 0;
    mrd::VulkanBuffer buffer;
    runtime.vulkan.createBuffer(sizeof color, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                mrd::Memory::HostVisible, buffer, nullptr);
    // For an extent of 64 by 16 this is the pixel at 63, 15, which has the right colour only if
    // the upload reached the far corner.
    const XrExtent2Di size = shown.imageRect.extent;
    const VkBufferImageCopy lastPixel{.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1},
                                      .imageOffset = {size.width - 1, size.height - 1, 0},
                                      .imageExtent = {1, 1, 1}};
    const VkCommandBuffer commands = runtime.vulkan.beginOneShot(nullptr);
    // The image is taken to be in the attachment layout and is returned to it below, so reading it
    // leaves the panel's view of it true.
    VulkanContext::imageBarrier(commands, image, mrd::kImageAttachment, mrd::kImageTransferSource);
    vkCmdCopyImageToBuffer(commands, image, mrd::kImageTransferSource.layout, buffer.get(), 1,
                           &lastPixel);
    VulkanContext::imageBarrier(commands, image, mrd::kImageTransferSource, mrd::kImageAttachment);
    runtime.vulkan.endOneShot(commands, nullptr);
    std::memcpy(&color, buffer.mapped, sizeof color);
    return color;
}

const XrCompositionLayerQuad& PanelRig::quad(const XrCompositionLayerBaseHeader* layer) {
    return *reinterpret_cast<const XrCompositionLayerQuad*>(layer);
}

mrd::Pose PanelRig::poseOf(const XrCompositionLayerBaseHeader* layer) {
    return toPose(quad(layer).pose);
}

testing::AssertionResult isNear(mrd::Vec3 actual, mrd::Vec3 expected, float tolerance) {
    // A NaN distance fails too, since its comparison is false.
    if (mrd::distance(actual, expected) <= tolerance) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "it is " << actual.x << ", " << actual.y << ", " << actual.z;
}

} // namespace quest::test
