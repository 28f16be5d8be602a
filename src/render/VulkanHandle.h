#pragma once

#include <vulkan/vulkan.h>

#include "base/Owned.h"

namespace mrd {

/// How one kind of device child is made and destroyed.
template <class Handle>
struct VulkanKind;

#define MRD_VULKAN_KIND(Handle, InfoRecord, TYPE, createCall, destroyCall)     \
    template <>                                                                \
    struct VulkanKind<Handle> {                                                \
        using Info = InfoRecord;                                               \
        static constexpr VkStructureType kInfoType = VK_STRUCTURE_TYPE_##TYPE; \
        static constexpr const char* kCreateName = #createCall;                \
        static constexpr auto kCreate = createCall;                            \
        static constexpr auto kDestroy = destroyCall;                          \
    }
#define MRD_VULKAN_CHILD(Name, TYPE)                                                    \
    MRD_VULKAN_KIND(Vk##Name, Vk##Name##CreateInfo, TYPE##_CREATE_INFO, vkCreate##Name, \
                    vkDestroy##Name)

MRD_VULKAN_CHILD(Buffer, BUFFER);
MRD_VULKAN_CHILD(CommandPool, COMMAND_POOL);
MRD_VULKAN_CHILD(DescriptorPool, DESCRIPTOR_POOL);
MRD_VULKAN_CHILD(DescriptorSetLayout, DESCRIPTOR_SET_LAYOUT);
MRD_VULKAN_CHILD(Fence, FENCE);
MRD_VULKAN_CHILD(Framebuffer, FRAMEBUFFER);
MRD_VULKAN_CHILD(Image, IMAGE);
MRD_VULKAN_CHILD(ImageView, IMAGE_VIEW);
MRD_VULKAN_CHILD(PipelineLayout, PIPELINE_LAYOUT);
MRD_VULKAN_CHILD(QueryPool, QUERY_POOL);
MRD_VULKAN_CHILD(RenderPass, RENDER_PASS);
MRD_VULKAN_CHILD(Sampler, SAMPLER);
MRD_VULKAN_CHILD(ShaderModule, SHADER_MODULE);
MRD_VULKAN_KIND(VkDeviceMemory, VkMemoryAllocateInfo, MEMORY_ALLOCATE_INFO, vkAllocateMemory,
                vkFreeMemory);

#undef MRD_VULKAN_CHILD
#undef MRD_VULKAN_KIND

/// Pipelines have two create calls of their own.
template <>
struct VulkanKind<VkPipeline> {
    static constexpr auto kDestroy = vkDestroyPipeline;
};

struct DestroyDeviceChild {
    VkDevice device = VK_NULL_HANDLE;

    template <class Handle>
    void operator()(Handle handle) const {
        VulkanKind<Handle>::kDestroy(device, handle, nullptr);
    }
};

/// Owns a child of a device, which must outlive it. The GPU must be done with it when it goes.
template <class Handle>
using VulkanHandle = Owned<Handle, DestroyDeviceChild>;

/// Makes a device child, filling in the record's type; `out` is empty after a failure.
///     createHandle(device, fence, {.flags = VK_FENCE_CREATE_SIGNALED_BIT})
template <class Handle>
[[nodiscard]] VkResult createHandle(VkDevice device, VulkanHandle<Handle>& out,
                                    typename VulkanKind<Handle>::Info info) {
    info.sType = VulkanKind<Handle>::kInfoType;
    // A failed call may leave anything in its output.
    Handle handle = VK_NULL_HANDLE;
    const VkResult result = VulkanKind<Handle>::kCreate(device, &info, nullptr, &handle);
    out = VulkanHandle<Handle>(result == VK_SUCCESS ? handle : VK_NULL_HANDLE, {device});
    return result;
}

} // namespace mrd
