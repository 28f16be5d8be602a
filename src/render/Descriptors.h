#pragma once

#include <initializer_list>
#include <span>
#include <string>

#include "render/VulkanContext.h"

// Every set here has one descriptor a binding, and its bindings count up from 0.
namespace mrd {

struct Binding {
    VkDescriptorType type;
    VkShaderStageFlags stages;
};

bool createSetLayout(const VulkanContext& context, std::span<const Binding> bindings,
                     VulkanHandle<VkDescriptorSetLayout>& out);

/// For one set or, with a null layout, none; a range of size 0 means no push constants.
bool createPipelineLayout(const VulkanContext& context, VkDescriptorSetLayout setLayout,
                          VkPushConstantRange pushConstants, VulkanHandle<VkPipelineLayout>& out);

bool createDescriptorPool(const VulkanContext& context, uint32_t sets,
                          std::initializer_list<VkDescriptorPoolSize> sizes,
                          VulkanHandle<VkDescriptorPool>& out);

/// The set lives as long as its pool.
bool allocateSet(const VulkanContext& context, VkDescriptorPool pool, VkDescriptorSetLayout layout,
                 VkDescriptorSet& out, std::string* error = nullptr);

void writeBuffer(const VulkanContext& context, VkDescriptorSet set, uint32_t binding,
                 VkDescriptorType type, const VkDescriptorBufferInfo& range);

/// Binds each buffer whole, at consecutive bindings.
void writeStorageBuffers(const VulkanContext& context, VkDescriptorSet set, uint32_t firstBinding,
                         std::initializer_list<VkBuffer> buffers);

void writeSampledImage(const VulkanContext& context, VkDescriptorSet set, uint32_t binding,
                       VkSampler sampler, VkImageView view);

inline void bindSet(VkCommandBuffer commands, VkPipelineBindPoint point, VkPipelineLayout layout,
                    VkDescriptorSet set) {
    vkCmdBindDescriptorSets(commands, point, layout, 0, 1, &set, 0, nullptr);
}

template <class Constants>
void pushConstants(VkCommandBuffer commands, VkPipelineLayout layout, VkShaderStageFlags stages,
                   const Constants& constants) {
    vkCmdPushConstants(commands, layout, stages, 0, sizeof(constants), &constants);
}

} // namespace mrd
