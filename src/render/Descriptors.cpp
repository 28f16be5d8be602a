/*
 * Wraps the Vulkan calls that make set layouts, pipeline layouts, pools and sets, and those that
 * point a set's bindings at buffers or images. A set is allocated from a pool with a layout, and
 * then written before a command buffer that uses it is recorded. The public write functions all
 * end in the one local write.
 */
#include "render/Descriptors.h"

#include <vector>

namespace mrd {
namespace {

// Exactly one of `image` and `buffer` is set by the callers here, and `type` decides which one
// Vulkan reads. The update takes effect at once and not in command order, so the set must not be
// in use by pending commands.
void write(const VulkanContext& context, VkDescriptorSet set, uint32_t binding,
           VkDescriptorType type, const VkDescriptorImageInfo* image,
           const VkDescriptorBufferInfo* buffer) {
    const VkWriteDescriptorSet update{.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
                                      .dstSet = set,
                                      .dstBinding = binding,
                                      .descriptorCount = 1,
                                      .descriptorType = type,
                                      .pImageInfo = image,
                                      .pBufferInfo = buffer};
    vkUpdateDescriptorSets(context.device(), 1, &update, 0, nullptr);
}

} // namespace

bool createSetLayout(const VulkanContext& context, std::span<const Binding> bindings,
                     VulkanHandle<VkDescriptorSetLayout>& out) {
    std::vector<VkDescriptorSetLayoutBinding> numbered;
    for (const Binding& binding : bindings) {
        // The size before the push is the binding's number, so three bindings get 0, 1 and 2 in
        // the order of the span.
        numbered.push_back({.binding = static_cast<uint32_t>(numbered.size()),
                            .descriptorType = binding.type,
                            .descriptorCount = 1,
                            .stageFlags = binding.stages});
    }
    return context.create(out, {.bindingCount = static_cast<uint32_t>(numbered.size()),
                                .pBindings = numbered.data()});
}

bool createPipelineLayout(const VulkanContext& context, VkDescriptorSetLayout setLayout,
                          VkPushConstantRange pushConstants, VulkanHandle<VkPipelineLayout>& out) {
    // Vulkan ignores the pointers when their counts are 0, so the addresses of a null layout or an
    // empty range do no harm.
    return context.create(out, {.setLayoutCount = setLayout ? 1u : 0u,
                                .pSetLayouts = &setLayout,
                                .pushConstantRangeCount = pushConstants.size ? 1u : 0u,
                                .pPushConstantRanges = &pushConstants});
}

bool createDescriptorPool(const VulkanContext& context, uint32_t sets,
                          std::initializer_list<VkDescriptorPoolSize> sizes,
                          VulkanHandle<VkDescriptorPool>& out) {
    // The sizes are totals for the whole pool and not for each set: two sets of six storage
    // buffers need 12.
    return context.create(out, {.maxSets = sets,
                                .poolSizeCount = static_cast<uint32_t>(sizes.size()),
                                .pPoolSizes = sizes.begin()});
}

bool allocateSet(const VulkanContext& context, VkDescriptorPool pool, VkDescriptorSetLayout layout,
                 VkDescriptorSet& out, std::string* error) {
    const VkDescriptorSetAllocateInfo info{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO,
                                           .descriptorPool = pool,
                                           .descriptorSetCount = 1,
                                           .pSetLayouts = &layout};
    return VulkanContext::vkCheck(vkAllocateDescriptorSets(context.device(), &info, &out),
                                  "vkAllocateDescriptorSets", error);
}

void writeBuffer(const VulkanContext& context, VkDescriptorSet set, uint32_t binding,
                 VkDescriptorType type, const VkDescriptorBufferInfo& range) {
    write(context, set, binding, type, nullptr, &range);
}

void writeStorageBuffers(const VulkanContext& context, VkDescriptorSet set, uint32_t firstBinding,
                         std::initializer_list<VkBuffer> buffers) {
    // The count starts at `firstBinding`: three buffers from 2 on land in bindings 2, 3 and 4.
    for (uint32_t binding = firstBinding; const VkBuffer buffer : buffers) {
        writeBuffer(context, set, binding++, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                    {buffer, 0, VK_WHOLE_SIZE});
    }
}

void writeSampledImage(const VulkanContext& context, VkDescriptorSet set, uint32_t binding,
                       VkSampler sampler, VkImageView view) {
    // The layout recorded here must be the one the image is in when the shader samples it.
    const VkDescriptorImageInfo image{sampler, view, kImageSampled.layout};
    write(context, set, binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &image, nullptr);
}

} // namespace mrd
