#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "base/Owned.h"
#include "headset/OpenXr.h"

namespace headset {

/// The application's device and the queue that it shares with the runtime.
struct Gpu {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    VkQueue queue = VK_NULL_HANDLE;
};

/// The Vulkan images of one swapchain, of four bytes a pixel. They allow no more than the
/// application asked for, so that the validation layer sees any other use.
class ImageRing {
public:
    static constexpr uint32_t kCount = 3;

    /// The image that the swapchain's `turn`th acquisition gets.
    static uint32_t index(uint64_t turn) { return uint32_t(turn % kCount); }

    ImageRing(const Gpu& gpu, const XrSwapchainCreateInfo& info);
    ~ImageRing();

    VkImage image(uint32_t index) const { return slots_[index].image.get(); }

    /// Queues a use of the image that holds only if it was left as a colour attachment.
    void release(uint32_t index);

    /// Waits until the work queued before the image's release is done.
    void wait(uint32_t index);

    /// The stored bytes of one array layer, rows from the top.
    std::string read(uint32_t index, uint32_t layer);

private:
    template <auto destroy>
    struct Destroy {
        VkDevice device;
        void operator()(auto handle) const { destroy(device, handle, nullptr); }
    };
    using Memory = mrd::Owned<VkDeviceMemory, Destroy<vkFreeMemory>>;

    struct Slot {
        Memory memory;
        mrd::Owned<VkImage, Destroy<vkDestroyImage>> image;
        mrd::Owned<VkFence, Destroy<vkDestroyFence>> done;
        VkCommandBuffer commands = VK_NULL_HANDLE;
    };

    void createSlot(Slot& slot, const XrSwapchainCreateInfo& info);
    Memory allocate(const VkMemoryRequirements& needs, VkMemoryPropertyFlags properties) const;
    void submit(uint32_t index, const std::function<void(VkCommandBuffer)>& record);

    Gpu gpu_;
    VkExtent3D extent_;
    mrd::Owned<VkCommandPool, Destroy<vkDestroyCommandPool>> pool_;
    std::array<Slot, kCount> slots_;
};

} // namespace headset
