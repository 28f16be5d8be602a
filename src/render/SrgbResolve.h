#pragma once

#include <memory>
#include <string>

#include "render/Renderer.h"

namespace mrd {

/// Splats are made to be blended in display values, which an sRGB attachment would linearise.
/// Where the eye images offer no UNORM view, the renderers draw into this pass's own two-layer
/// UNORM image, and the pass copies the very bytes into the sRGB eye image.
///
/// Every error text begins "sRGB resolve: ". The GPU must be done with the pass when it is
/// destroyed. Frame thread only.
class SrgbResolve {
public:
    /// What the renderers must be made for.
    static constexpr VkFormat kFormat = VK_FORMAT_R8G8B8A8_UNORM;

    SrgbResolve();
    ~SrgbResolve();

    /// A failure leaves the pass as it was before any create.
    bool create(const VulkanDevice& device, uint32_t width, uint32_t height, VkFormat eyeFormat,
                std::string* error);

    void destroy();

    /// What the renderers draw into. The one image serves every frame.
    FrameTarget frameTarget() const;

    /// Records the copy into both layers of an eye image. Only for a frame whose draw into
    /// frameTarget was recorded: otherwise the image is stale or has never been written.
    bool record(VkCommandBuffer commands, VkImage eyeImage, VkImageView eyeView,
                VkImageLayout finalLayout, std::string* error);

private:
    struct Resources;
    std::unique_ptr<Resources> resources_;
};

} // namespace mrd
