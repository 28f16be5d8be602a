#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "render/Renderer.h"
#include "render/VulkanHandle.h"

namespace mrd {

/// A buffer with an allocation of its own.
struct VulkanBuffer {
    VulkanHandle<VkDeviceMemory> memory;
    VulkanHandle<VkBuffer> buffer;
    VkDeviceSize size = 0;
    std::byte* mapped = nullptr; ///< of a host-visible buffer; coherent, and slow to read

    VkBuffer get() const { return buffer.get(); }

    template <class T>
    void write(VkDeviceSize offset, std::span<T> records) {
        assert(mapped && offset + records.size_bytes() <= size);
        std::memcpy(mapped + offset, records.data(), records.size_bytes());
    }

    template <class T>
    void store(VkDeviceSize offset, const T& record) {
        write(offset, std::span(&record, 1));
    }
};

/// An image with an allocation of its own and a view of all of it.
struct VulkanImage {
    VulkanHandle<VkDeviceMemory> memory;
    VulkanHandle<VkImage> image;
    VulkanHandle<VkImageView> view;
};

enum class Memory { DeviceLocal, HostVisible };

/// One side of a barrier.
struct Access {
    VkPipelineStageFlags stages = 0;
    VkAccessFlags access = 0;

    constexpr Access operator|(Access other) const {
        return {stages | other.stages, access | other.access};
    }
};

// clang-format off
inline constexpr Access kNoAccess{VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0};
inline constexpr Access kTransferRead{VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT};
inline constexpr Access kTransferWrite{VK_PIPELINE_STAGE_TRANSFER_BIT,
                                       VK_ACCESS_TRANSFER_WRITE_BIT};
inline constexpr Access kComputeRead{VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                                     VK_ACCESS_SHADER_READ_BIT};
inline constexpr Access kComputeWrite{VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                                      VK_ACCESS_SHADER_WRITE_BIT};
inline constexpr Access kIndirectRead{VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT,
                                      VK_ACCESS_INDIRECT_COMMAND_READ_BIT};
inline constexpr Access kVertexRead{VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT};
inline constexpr Access kFragmentRead{VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                      VK_ACCESS_SHADER_READ_BIT};
inline constexpr Access kColourRead{VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                    VK_ACCESS_COLOR_ATTACHMENT_READ_BIT};
inline constexpr Access kColourWrite{VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                     VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT};
// clang-format on

/// One side of an image barrier.
struct ImageState {
    VkImageLayout layout;
    Access use;
};

inline constexpr ImageState kImageUndefined{VK_IMAGE_LAYOUT_UNDEFINED, kNoAccess};
inline constexpr ImageState kImageTransferSource{VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                                 kTransferRead};
inline constexpr ImageState kImageTransferTarget{VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                 kTransferWrite};
inline constexpr ImageState kImageSampled{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kFragmentRead};
inline constexpr ImageState kImageAttachment{VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                             kColourRead | kColourWrite};

/// Every level and layer of a colour image.
inline constexpr VkImageSubresourceRange kWholeColourImage{
    VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};

/// A 2D image with optimal tiling and one sample.
struct ImageShape {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 1;
    uint32_t layers = 1; ///< more than one makes the view an array
    VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    VkImageUsageFlags usage = 0; ///< a transient attachment prefers lazily allocated memory
};

/// What the owner of an image calls the steps of making it, in error texts.
struct ImageErrors {
    const char* noMemoryType = "no memory type for an image";
    const char* memory = "image memory";
    const char* view = "vkCreateImageView";
};

using ShaderCode = std::span<const uint32_t>;

/// The lent device with its properties, and the operations that the renderers are built from.
/// Failures are returned, never logged. Frame thread only.
class VulkanContext {
public:
    static constexpr VkDeviceSize kMaxStagingBytes = VkDeviceSize{64} << 20;

    /// Must succeed before anything else is called.
    bool init(const VulkanDevice& device, std::string* error);

    VkDevice device() const { return device_.device; }
    VkPhysicalDevice physicalDevice() const { return device_.physicalDevice; }
    const VkPhysicalDeviceProperties& properties() const { return properties_; }

    /// True for VK_SUCCESS; else the error reads like "vkQueueSubmit: VK_ERROR_DEVICE_LOST (-4)".
    static bool vkCheck(VkResult result, const char* call, std::string* error);
    static const char* resultName(VkResult result);

    /// createHandle, checked under the name of the call.
    template <class Handle>
    bool create(VulkanHandle<Handle>& out, const typename VulkanKind<Handle>::Info& info,
                std::string* error = nullptr) const {
        return vkCheck(createHandle(device(), out, info), VulkanKind<Handle>::kCreateName, error);
    }

    /// The first allowed type that has every flag of the first preference that can be met, else
    /// the first allowed type of any kind.
    std::optional<uint32_t> memoryType(uint32_t allowedTypes,
                                       std::initializer_list<VkMemoryPropertyFlags> wanted) const;

    /// A host-visible buffer stays mapped for life. A size of 0 becomes 4. Failure empties `out`.
    bool createBuffer(VkDeviceSize size, VkBufferUsageFlags usage, Memory memory, VulkanBuffer& out,
                      std::string* error) const;

    /// The image starts in the undefined layout. Failure empties `out`.
    bool createImage(const ImageShape& shape, VulkanImage& out, std::string* error,
                     const ImageErrors& texts = {}) const;

    /// The distance between uniform blocks of `size` bytes in one buffer.
    VkDeviceSize uniformStride(VkDeviceSize size) const;

    /// A command buffer ready for recording, to be handed to endOneShot; null on failure.
    VkCommandBuffer beginOneShot(std::string* error);

    /// Submits the commands and waits for them. They are freed whatever the result.
    bool endOneShot(VkCommandBuffer commands, std::string* error);

    /// Copies bytes into a device-local buffer through at most kMaxStagingBytes of staging memory
    /// and waits until every later submission can read them.
    bool upload(const VulkanBuffer& destination, VkDeviceSize offset,
                std::span<const std::byte> data, std::string* error);

    /// Writes the bytes of an upload that start `offset` bytes into it.
    using Fill = std::function<void(VkDeviceSize offset, std::span<std::byte> bytes)>;

    /// The same for `size` bytes that are made in the staging memory itself. `fill` is called at
    /// multiples of kMaxStagingBytes. `staging` is made or enlarged as needed: mapped memory is
    /// slow to come by, so a series of uploads passes the same one.
    bool upload(const VulkanBuffer& destination, VkDeviceSize offset, VkDeviceSize size,
                const Fill& fill, VulkanBuffer& staging, std::string* error);

    void waitForQueue();
    uint64_t queueWaits() const { return queueWaits_; }

    /// Clamps at the edges, and filters between `levels` mip levels as it does within one.
    bool createSampler(VkFilter filter, uint32_t levels, VulkanHandle<VkSampler>& out) const;

    static VkPipelineShaderStageCreateInfo shaderStage(VkShaderStageFlagBits stage,
                                                       VkShaderModule shader);

    /// Empty on failure.
    VulkanHandle<VkShaderModule> createShaderModule(ShaderCode code, std::string* error) const;

    /// A failed pipeline's error is `name`, ": " and the name of the result.
    bool createComputePipeline(VkPipelineLayout layout, ShaderCode code,
                               VulkanHandle<VkPipeline>& out, std::string* error,
                               const char* name = "vkCreateComputePipelines") const;

    /// Records one global memory barrier.
    static void barrier(VkCommandBuffer commands, Access before, Access after);

    /// Records a barrier that takes (a part of) a colour image from one layout to another.
    static void imageBarrier(VkCommandBuffer commands, VkImage image, ImageState before,
                             ImageState after,
                             const VkImageSubresourceRange& range = kWholeColourImage);

private:
    VulkanDevice device_;
    VkPhysicalDeviceProperties properties_{};
    VkPhysicalDeviceMemoryProperties memoryProperties_{};
    VulkanHandle<VkCommandPool> commandPool_;
    VulkanHandle<VkFence> fence_;
    uint64_t queueWaits_ = 0;
};

} // namespace mrd
