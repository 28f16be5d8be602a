#pragma once

#include "render/HomeAtlas.h"
#include "render/HomeRenderer.h"
#include "render/RenderTargets.h"

namespace mrd {

/// One render pass of four draws: the sky, the emblem's two parts, and all cards and particles.
/// Only the emblem writes depth, so that it hides the cards that pass behind it.
class VulkanHome final : public HomeRenderer {
public:
    VulkanHome(VkFormat colourFormat, uint32_t views, uint32_t framesInFlight, bool densityMap);
    ~VulkanHome() override;

    /// After a failure the renderer can only be destroyed.
    bool init(const VulkanDevice& device, std::string* error);

    bool setTiles(std::span<const HomeTile> tiles, std::string* error) override {
        return atlas_.setTiles(context_, tiles, error);
    }
    bool draw(VkCommandBuffer commands, const FrameTarget& target, const FrameParams& frame,
              const HomeParams& home) override;
    void dropTargets() override { targets_.dropFramebuffers(); }

private:
    bool createBuffers(std::string* error);
    bool createDescriptors(std::string* error);
    bool createPipelines(std::string* error);
    bool prime(std::string* error);

    bool ensureDepth(uint32_t width, uint32_t height);
    bool prepareTarget(const FrameTarget& target);
    /// Only where a view clips it, its draws begin with the lead-in that Mesa's software driver
    /// needs to keep each view's clipped triangles in their own layer.
    void recordEmblem(VkCommandBuffer commands, bool clipped) const;
    void recordInstances(VkCommandBuffer commands, uint32_t slot,
                         std::span<const HomeInstance> instances);

    VkFormat colourFormat_;
    uint32_t views_;
    uint32_t framesInFlight_;
    uint64_t frameCounter_ = 0;
    VulkanContext context_;

    VkDeviceSize uniformStride_ = 0;
    VulkanBuffer uniforms_;
    VulkanBuffer instanceRing_;
    VulkanBuffer sphereVertices_;
    VulkanBuffer sphereIndices_;
    uint32_t sphereIndexCount_ = 0;
    HomeAtlas atlas_;

    VulkanImage depth_;
    uint32_t depthWidth_ = 0;
    uint32_t depthHeight_ = 0;
    RenderTargets targets_;

    VulkanHandle<VkDescriptorSetLayout> setLayout_;
    VulkanHandle<VkDescriptorPool> descriptorPool_;
    VkDescriptorSet descriptorSet_ = VK_NULL_HANDLE;
    VulkanHandle<VkPipelineLayout> pipelineLayout_;
    VulkanHandle<VkPipeline> skyPipeline_, spherePipeline_, cardPipeline_;
};

} // namespace mrd
