#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>

#include "render/VulkanContext.h"

namespace mrd {

/// The attachments of a renderer's one subpass.
struct PassShape {
    VkFormat colourFormat = VK_FORMAT_UNDEFINED;
    VkAttachmentLoadOp colourLoad = VK_ATTACHMENT_LOAD_OP_CLEAR;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED; ///< undefined for no depth buffer
    bool multiview = true;                      ///< over layers 0 and 1
    bool densityMap = false;

    bool hasDepth() const { return depthFormat != VK_FORMAT_UNDEFINED; }
};

/// The render passes and framebuffers for the images that one renderer draws into, made on first
/// use. The GPU must be done with them when they go.
class RenderTargets {
public:
    /// `context` must outlive this, and be initialised before anything else is called.
    RenderTargets(VulkanContext& context, const PassShape& shape)
        : context_(context), shape_(shape) {}

    /// Null on failure. The passes are compatible, so a pipeline made for one serves all.
    VkRenderPass renderPassFor(
        VkImageLayout finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);

    bool usesDensityMap() const { return shape_.densityMap; }

    bool lacksDensityMap(const FrameTarget& target) const {
        return shape_.densityMap && !target.densityMap;
    }

    /// Null on failure. A target keeps the depth buffer it was first given until dropFramebuffers.
    VkFramebuffer framebufferFor(const FrameTarget& target, VkImageView depth = VK_NULL_HANDLE);

    /// Begins the pass on a target that framebufferFor has accepted, with the viewport and the
    /// scissor set to `region`.
    void begin(VkCommandBuffer commands, const FrameTarget& target, const RenderRegion& region,
               const std::array<float, 4>& clearColour = {}) const;

    /// Waits for the queue first.
    void dropFramebuffers();

    /// Drops what was made for one target. The GPU must be done with it.
    void forget(VkImageView view) { framebuffers_.erase(view); }

private:
    struct Framebuffer {
        VulkanHandle<VkFramebuffer> handle;
        uint32_t width = 0;
        uint32_t height = 0;
    };

    VulkanContext& context_;
    PassShape shape_;
    std::map<VkImageLayout, VulkanHandle<VkRenderPass>> renderPasses_;
    std::map<VkImageView, Framebuffer> framebuffers_;
};

/// A small image that a renderer draws into once as it is set up, so that a driver that builds
/// the code for a draw as it first meets it does so then, and not in the first frames that a
/// wearer sees. That code doesn't depend on a target's size, so it is small.
class PrimingTarget {
public:
    static constexpr uint32_t kSize = 16;

    bool create(const VulkanContext& context, VkFormat format, uint32_t layers, std::string* error);

    FrameTarget target() const {
        return {.image = image_.image.get(),
                .view = image_.view.get(),
                .width = kSize,
                .height = kSize};
    }

    /// Both eyes at the origin, looking along -Z with a wide view.
    static FrameParams eyes();

    using Draw = std::function<bool(VkCommandBuffer commands, const FrameTarget& target)>;

    /// Records `draw` into a one-shot command buffer, runs it and waits for it, then has `targets`
    /// forget the image. False, with the reason in `error`, when any of that failed.
    bool drawOnce(VulkanContext& context, RenderTargets& targets, const Draw& draw,
                  std::string* error) const;

private:
    VulkanImage image_;
};

} // namespace mrd
