#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/VulkanContext.h"
#include "ui/OpenXr.h"
#include "ui/StatusPanel.h"

namespace quest {

/// A panel's OpenXR swapchain, and what it takes to copy pixels into it. Frame thread only.
class PanelSwapchain {
public:
    ~PanelSwapchain();

    /// Called once; after a failure the object is only good for destroying.
    bool create(const StatusPanel::Setup& setup, std::string* error);

    XrSwapchain handle() const { return swapchain_.get(); }

    /// Makes RGBA8 pixels of the swapchain's size its current image, without waiting for the copy.
    /// After a failure the previous image is still current, and the call may be repeated.
    bool upload(std::span<const uint8_t> pixels);

private:
    /// How far the next image has got. The runtime takes each step only once and only in order, so
    /// a failed upload resumes where it stopped.
    enum class Hold { None, Acquired, Writable };

    bool chooseFormat(XrSession session, std::string* error);
    bool createSwapchain(XrSession session, std::string* error);
    bool createStaging(const StatusPanel::Setup& setup, std::string* error);
    bool createCommands(uint32_t queueFamily, std::string* error);
    bool holdImage();
    void recordCopy(VkImage image);
    bool submitCopy();
    void waitForCopy();

    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    VkExtent3D extent_{};
    int64_t format_ = VK_FORMAT_UNDEFINED;

    OwnedSwapchain swapchain_;
    std::vector<VkImage> images_;
    Hold hold_ = Hold::None;
    uint32_t heldIndex_ = 0;

    mrd::VulkanBuffer staging_;
    mrd::VulkanHandle<VkCommandPool> commandPool_;
    VkCommandBuffer commandBuffer_ = VK_NULL_HANDLE;
    mrd::VulkanHandle<VkFence> fence_;
    bool copying_ = false; ///< a submission will signal the fence
};

} // namespace quest
