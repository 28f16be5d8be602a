/*
 * Copies a panel's pixels into an OpenXR swapchain through one staging buffer, one command buffer
 * and one fence, so at most one copy is in flight. Setup picks the format first, because the
 * swapchain is created with it. An upload gets hold of an image, waits for the previous copy,
 * fills the staging buffer, submits the new copy and releases the image. Two things carry over
 * between uploads: how far the held image has got, and whether a submission still has to be waited
 * for.
 */
#include "ui/PanelSwapchain.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/Log.h"

namespace quest {

using mrd::fail;
using mrd::VulkanContext;

namespace {

/// In order of preference.
constexpr std::array<int64_t, 2> kFormats = {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM};

/// The layout in which OpenXR takes an image back, for whatever it then does with it.
constexpr mrd::ImageState kImageReleased{
    VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
    {VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_MEMORY_READ_BIT}};

} // namespace

// The members are destroyed after this body, and a copy in flight still uses the staging buffer,
// the command pool and the fence.
PanelSwapchain::~PanelSwapchain() {
    waitForCopy();
}

bool PanelSwapchain::create(const StatusPanel::Setup& setup, std::string* error) {
    device_ = setup.device;
    queue_ = setup.queue;
    extent_ = {setup.width, setup.height, 1};
    // The chain stops at the first step that fails, and that step has then filled in `error`.
    if (!chooseFormat(setup.session, error) || !createSwapchain(setup.session, error) ||
        !createStaging(setup, error) || !createCommands(setup.queueFamily, error)) {
        return false;
    }
    mrd::logInfo("Status panel ready (%u images, VkFormat %lld)", unsigned(images_.size()),
                 static_cast<long long>(format_));
    return true;
}

bool PanelSwapchain::chooseFormat(XrSession session, std::string* error) {
    std::vector<int64_t> offered;
    if (XR_FAILED(enumerate(offered, {}, xrEnumerateSwapchainFormats, session))) {
        return fail(error, "swapchain formats");
    }
    // Searches kFormats for the first entry that is also offered, so the preference here wins over
    // the runtime's order: if UNORM is offered before SRGB, SRGB is still chosen.
    const auto chosen = std::ranges::find_first_of(kFormats, offered);
    if (chosen == kFormats.end()) return fail(error, "no RGBA8 swapchain format");
    format_ = *chosen;
    return true;
}

bool PanelSwapchain::createSwapchain(XrSession session, std::string* error) {
    const XrSwapchainCreateInfo info{
        .type = XR_TYPE_SWAPCHAIN_CREATE_INFO,
        .usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT,
        .format = format_,
        .sampleCount = 1,
        .width = extent_.width,
        .height = extent_.height,
        .faceCount = 1,
        .arraySize = 1,
        .mipCount = 1};
    XrSwapchain made = XR_NULL_HANDLE;
    if (const XrResult result = xrCreateSwapchain(session, &info, &made); XR_FAILED(result)) {
        return fail(error, mrd::format("xrCreateSwapchain (%d)", int(result)));
    }
    // Handed to its owner before the images are listed, so a failure below still leaves the
    // swapchain to be destroyed with this object.
    swapchain_.reset(made);

    const auto list = [made](uint32_t capacity, uint32_t* count, XrSwapchainImageVulkanKHR* out) {
        return xrEnumerateSwapchainImages(made, capacity, count,
                                          reinterpret_cast<XrSwapchainImageBaseHeader*>(out));
    };
    std::vector<XrSwapchainImageVulkanKHR> records;
    // OpenXR requires `type` to be set in each record before it fills them in.
    if (XR_FAILED(enumerate(records, {.type = XR_TYPE_SWAPCHAIN_IMAGE_VULKAN_KHR}, list))) {
        return fail(error, "swapchain images");
    }
    // The order must stay as listed, since xrAcquireSwapchainImage answers with an index into it.
    // The images belong to the swapchain and are not destroyed here.
    for (const XrSwapchainImageVulkanKHR& record : records) {
        images_.push_back(record.image);
    }
    return true;
}

bool PanelSwapchain::createStaging(const StatusPanel::Setup& setup, std::string* error) {
    VulkanContext context;
    const mrd::VulkanDevice device{.physicalDevice = setup.physicalDevice,
                                   .device = setup.device,
                                   .queueFamily = setup.queueFamily,
                                   .queue = setup.queue};
    if (!context.init(device, nullptr)) return fail(error, "command pool");

    std::string reason;
    // Four bytes a pixel, so 1024 x 320 takes 1,310,720. Widening the first factor makes the whole
    // product 64-bit.
    if (context.createBuffer(VkDeviceSize(extent_.width) * extent_.height * 4,
                             VK_BUFFER_USAGE_TRANSFER_SRC_BIT, mrd::Memory::HostVisible, staging_,
                             &reason)) {
        return true;
    }
    // Buffer and memory are made by the same call, so the start of its message tells which of the
    // two failed.
    const bool noBuffer = reason.starts_with(mrd::VulkanKind<VkBuffer>::kCreateName);
    return fail(error, noBuffer ? "staging buffer" : "staging memory");
}

bool PanelSwapchain::createCommands(uint32_t queueFamily, std::string* error) {
    // The reset flag lets vkBeginCommandBuffer start the same command buffer afresh for every
    // upload.
    if (mrd::createHandle(device_, commandPool_,
                          {.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                           .queueFamilyIndex = queueFamily}) != VK_SUCCESS) {
        return fail(error, "command pool");
    }
    const VkCommandBufferAllocateInfo info{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                           .commandPool = commandPool_.get(),
                                           .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
                                           .commandBufferCount = 1};
    // The fence starts unsignalled, which matches `copying_` being false: there is nothing to wait
    // for yet.
    if (vkAllocateCommandBuffers(device_, &info, &commandBuffer_) != VK_SUCCESS ||
        mrd::createHandle(device_, fence_, {}) != VK_SUCCESS) {
        return fail(error, "command buffer");
    }
    return true;
}

// A wrong size is turned down before any image is acquired. The wait has to come before the memcpy
// and the recording, because the previous copy may still be reading the staging buffer and using
// the command buffer. If the submission or the release fails, `hold_` stays Writable, and the next
// call fills the same image again.
bool PanelSwapchain::upload(std::span<const uint8_t> pixels) {
    if (pixels.size() != staging_.size || !holdImage()) return false;
    waitForCopy();
    std::memcpy(staging_.mapped, pixels.data(), pixels.size());
    recordCopy(images_[heldIndex_]);
    // An image released without its copy would show whatever it held before.
    if (!submitCopy() || XR_FAILED(xrReleaseSwapchainImage(handle(), nullptr))) return false;
    hold_ = Hold::None;
    return true;
}

// The steps are separate ifs, so one call can go from None to Writable, while a repeated call
// skips what has already succeeded.
bool PanelSwapchain::holdImage() {
    if (hold_ == Hold::None) {
        if (XR_FAILED(xrAcquireSwapchainImage(handle(), nullptr, &heldIndex_))) return false;
        hold_ = Hold::Acquired;
    }
    if (hold_ == Hold::Acquired) {
        const XrSwapchainImageWaitInfo wait{.type = XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO,
                                            .timeout = XR_INFINITE_DURATION};
        const XrResult result = xrWaitSwapchainImage(handle(), &wait);
        // XR_TIMEOUT_EXPIRED counts as a success code, so XR_FAILED alone would let an image
        // through that is not yet writable.
        if (XR_FAILED(result) || result == XR_TIMEOUT_EXPIRED) return false;
        hold_ = Hold::Writable;
    }
    return true;
}

void PanelSwapchain::recordCopy(VkImage image) {
    const VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                         .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
    const VkBufferImageCopy region{
        .imageSubresource = {.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT, .layerCount = 1},
        .imageExtent = extent_};
    vkBeginCommandBuffer(commandBuffer_, &begin);
    // Starting from the undefined layout discards the old contents, which is fine because the copy
    // covers the whole image. The region's row length stays 0, which means tightly packed rows.
    VulkanContext::imageBarrier(commandBuffer_, image, mrd::kImageUndefined,
                                mrd::kImageTransferTarget);
    vkCmdCopyBufferToImage(commandBuffer_, staging_.get(), image, mrd::kImageTransferTarget.layout,
                           1, &region);
    VulkanContext::imageBarrier(commandBuffer_, image, mrd::kImageTransferTarget, kImageReleased);
    vkEndCommandBuffer(commandBuffer_);
}

bool PanelSwapchain::submitCopy() {
    const VkSubmitInfo submit{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                              .commandBufferCount = 1,
                              .pCommandBuffers = &commandBuffer_};
    // Set only when the submission succeeded; otherwise waitForCopy would wait without limit for a
    // fence that nothing signals.
    copying_ = vkQueueSubmit(queue_, 1, &submit, fence_.get()) == VK_SUCCESS;
    return copying_;
}

void PanelSwapchain::waitForCopy() {
    if (!copying_) return;
    const VkFence fence = fence_.get();
    vkWaitForFences(device_, 1, &fence, VK_TRUE, UINT64_MAX);
    // A fence must be unsignalled again before vkQueueSubmit can take it for the next copy.
    vkResetFences(device_, 1, &fence);
    copying_ = false;
}

} // namespace quest
