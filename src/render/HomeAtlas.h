#pragma once

#include <span>
#include <string>

#include "render/HomeRenderer.h"
#include "render/VulkanContext.h"

namespace mrd {

/// The mip-mapped texture that holds the cards' thumbnails. Between calls it is ready for fragment
/// shaders; a slot that was never written is transparent black.
class HomeAtlas {
public:
    bool create(VulkanContext& context, std::string* error);

    /// As HomeRenderer::setTiles.
    bool setTiles(VulkanContext& context, std::span<const HomeTile> tiles, std::string* error);

    VkImageView view() const { return image_.view.get(); }
    VkSampler sampler() const { return sampler_.get(); }

private:
    void recordMipChain(VkCommandBuffer commands) const;

    VulkanImage image_;
    VulkanHandle<VkSampler> sampler_;
};

} // namespace mrd
