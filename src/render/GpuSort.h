#pragma once

#include <array>
#include <string>
#include <vector>

#include "render/VulkanContext.h"

namespace mrd {

/// A stable radix sort, lowest digit first, of keys whose number only the GPU knows. Each pass
/// counts digits group by group, sums the counts and scatters.
class GpuSort {
public:
    /// The caller's buffers.
    struct Input {
        VkBuffer keys = VK_NULL_HANDLE;     ///< overwritten by the sort
        VkBuffer count = VK_NULL_HANDLE;    ///< one uint32, at most the capacity
        VkBuffer dispatch = VK_NULL_HANDLE; ///< indirect: a group for each kKeysPerGroup keys
        VkDeviceSize dispatchOffset = 0;
    };

    /// What sorting one input takes. It is the caller's to keep while frames in flight use it.
    class Workspace {
    public:
        /// The positions that the keys had, in ascending order of the keys.
        VkBuffer order() const { return values_[0].get(); }
        uint32_t keyBits() const { return keyBits_; }

    private:
        friend GpuSort;

        struct ScanLevel {
            uint32_t count = 0;
            uint32_t blocks = 0;
            VulkanBuffer sums;
            VkDescriptorSet set = VK_NULL_HANDLE;
        };

        Input input_;
        uint32_t keyBits_ = 0;
        uint32_t groups_ = 0;
        VulkanBuffer tempKeys_;
        std::array<VulkanBuffer, 2> values_;
        VulkanBuffer histogram_;
        std::vector<ScanLevel> levels_;
        VulkanHandle<VkDescriptorPool> descriptorPool_;
        std::vector<VkDescriptorSet> passSets_;
    };

    /// `context` must outlive this.
    bool create(const VulkanContext& context, std::string* error);

    /// 16 or 20: about one key value for every four splats, in whole passes.
    static uint32_t keyBitsFor(uint32_t n);

    bool prepare(uint32_t capacity, uint32_t keyBits, const Input& input, Workspace& out,
                 std::string* error) const;

    /// The caller orders this after whatever wrote the input or last used the workspace, and the
    /// reading of the result after its compute writes.
    void record(VkCommandBuffer commands, const Workspace& work) const;

private:
    bool createBuffers(uint32_t capacity, Workspace& work, std::string* error) const;
    bool createSets(Workspace& work, std::string* error) const;
    void recordKeyPass(VkCommandBuffer commands, VkPipeline pipeline, const Workspace& work,
                       uint32_t pass) const;
    void recordScan(VkCommandBuffer commands, const Workspace& work) const;

    const VulkanContext* context_ = nullptr;
    VulkanHandle<VkDescriptorSetLayout> passSetLayout_, levelSetLayout_;
    VulkanHandle<VkPipelineLayout> passPipelineLayout_, levelPipelineLayout_;
    VulkanHandle<VkPipeline> histogramPipeline_, scatterPipeline_;
    VulkanHandle<VkPipeline> scanUpPipeline_, scanDownPipeline_;
};

} // namespace mrd
