#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

/// The Vulkan images of one swapchain, of four bytes a pixel. They allow the use that the
/// application asked for, and views in the formats that it listed, but no other, so that the
/// validation layer sees any other; the one addition is the headset's own reading.
class ImageRing {
public:
    /// `viewFormats` are those of a mutable image; any compatible one when it is empty.
    ImageRing(const Gpu& gpu, const XrSwapchainCreateInfo& info, uint32_t count,
              const std::vector<VkFormat>& viewFormats);
    ~ImageRing();

    uint32_t count() const { return uint32_t(slots_.size()); }
    VkImage image(uint32_t index) const { return slots_[index].image.get(); }

    /// Makes the image's content garbage, as an image's is when it is handed out. This must
    /// follow `wait`.
    void spoil(uint32_t index);

    /// Takes the image's content for the compositor, as it is once the work queued before now
    /// is done: what the application queues into the image later is not seen, and its use of the
    /// image must leave it as a colour attachment.
    void release(uint32_t index);

    /// Waits until the work queued before the image's release is done.
    void wait(uint32_t index);

    /// The stored bytes of one array layer of the image released last, as it was taken, rows from
    /// the top.
    std::string readReleased(uint32_t layer);

    /// Where the device's memory for these images lies in the process, as the host maps it: the
    /// images' own, where the device shares it, and the compositor's copy. A real runtime holds
    /// these outside the application's process.
    std::vector<std::pair<const void*, uint64_t>> hostMemory() const;

private:
    template <auto destroy>
    struct Destroy {
        VkDevice device;
        void operator()(auto handle) const { destroy(device, handle, nullptr); }
    };
    using Memory = mrd::Owned<VkDeviceMemory, Destroy<vkFreeMemory>>;
    using Buffer = mrd::Owned<VkBuffer, Destroy<vkDestroyBuffer>>;

    struct Slot {
        Memory memory;
        void* mapped = nullptr; ///< where the device's memory is the host's too
        VkDeviceSize size = 0;
        mrd::Owned<VkImage, Destroy<vkDestroyImage>> image;
        mrd::Owned<VkFence, Destroy<vkDestroyFence>> done;
        VkCommandBuffer commands = VK_NULL_HANDLE;
    };

    void createSlot(Slot& slot, const XrSwapchainCreateInfo& info,
                    const std::vector<VkFormat>& viewFormats);
    std::optional<Memory> tryAllocate(const VkMemoryRequirements& needs,
                                      VkMemoryPropertyFlags properties) const;
    Memory allocate(const VkMemoryRequirements& needs, VkMemoryPropertyFlags properties) const;
    void submit(uint32_t index, const std::function<void(VkCommandBuffer)>& record);
    VkDeviceSize layerBytes() const;

    Gpu gpu_;
    VkExtent3D extent_;
    mrd::Owned<VkCommandPool, Destroy<vkDestroyCommandPool>> pool_;
    VkImageLayout sharedLayout_;
    uint32_t layers_;
    std::vector<Slot> slots_;

    // The compositor's copy of the image released last, where the host can read it.
    Memory takenMemory_;
    Buffer taken_;
    const char* takenBytes_ = nullptr;
    std::optional<uint32_t> takenFrom_;
};

} // namespace headset
