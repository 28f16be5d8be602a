#pragma once

#include <array>
#include <string>

#include "render/VulkanContext.h"

namespace mrd {

/// A stable radix sort, lowest digit first, of keys of up to 20 bits. Each of its four passes
/// counts digits group by group, sums the counts and scatters: the same twelve dispatches for a
/// scene of any size. The first pass drops every gpu::kNoKey, so the others work on a number of
/// keys that only the GPU knows.
class GpuSort {
public:
    /// The caller's buffers.
    struct Input {
        VkBuffer keys = VK_NULL_HANDLE;     ///< overwritten by the sort
        VkBuffer count = VK_NULL_HANDLE;    ///< one uint32: how many of them aren't kNoKey
        VkBuffer dispatch = VK_NULL_HANDLE; ///< indirect: a group for each kKeysPerGroup of those
        VkDeviceSize dispatchOffset = 0;
    };

    /// What sorting one input takes. It is the caller's to keep while frames in flight use it.
    class Workspace {
    public:
        /// The positions that the keys had, in ascending order of the keys.
        VkBuffer order() const { return values_[0].get(); }

    private:
        friend GpuSort;

        Input input_;
        VulkanBuffer tempKeys_;
        std::array<VulkanBuffer, 2> values_;
        VulkanBuffer histogram_;
        VulkanHandle<VkDescriptorPool> descriptorPool_;
        std::array<VkDescriptorSet, 2> passSets_{}; ///< for the even passes, and the odd ones
    };

    /// `context` must outlive this.
    bool create(const VulkanContext& context, std::string* error);

    /// How finely a scene's depths are told apart: 16 bits, or 20 once that would leave many more
    /// than four splats to a key.
    static uint32_t keyBitsFor(uint32_t n);

    bool prepare(uint32_t capacity, const Input& input, Workspace& out, std::string* error) const;

    /// Sorts the first `inputCount` keys, at most the capacity. The caller orders this after
    /// whatever wrote the input or last used the workspace, and its own reads after this.
    void record(VkCommandBuffer commands, const Workspace& work, uint32_t inputCount) const;

private:
    bool createSets(Workspace& work, std::string* error) const;

    const VulkanContext* context_ = nullptr;
    VulkanHandle<VkDescriptorSetLayout> passSetLayout_;
    VulkanHandle<VkPipelineLayout> passPipelineLayout_;
    VulkanHandle<VkPipeline> histogramPipeline_, scanPipeline_, scatterPipeline_;
};

} // namespace mrd
