#pragma once

#include <string>

#include "render/VulkanContext.h"

namespace mrd {

/// Draws the markers of a frame inside the splat renderer's render pass.
class MarkerPass {
public:
    bool create(const VulkanContext& context, VkRenderPass renderPass, const RendererConfig& config,
                std::string* error);

    void drawMarkers(VkCommandBuffer commands, uint32_t slot, const FrameParams& params);

private:
    uint32_t views_ = 0;
    VulkanBuffer ring_; ///< the instances of each frame slot
    VulkanHandle<VkPipelineLayout> pipelineLayout_;
    VulkanHandle<VkPipeline> pipeline_;
};

} // namespace mrd
