/*
 * Makes and caches the render passes and framebuffers that a renderer needs for the images it is
 * handed, and lets it draw once into a tiny image during set-up. A pass is kept for each final
 * layout and a framebuffer for each target view. framebufferFor creates whatever is absent, and
 * begin just looks both up, so framebufferFor has to succeed for a target before begin is called
 * on it. PrimingTarget runs a draw inside a one-shot command buffer and then removes its image's
 * entry from the cache.
 */
#include "render/RenderTargets.h"

#include <algorithm>
#include <vector>

#include "base/Text.h"

namespace mrd {
namespace {

constexpr uint32_t kBothEyes = 0b11;
constexpr VkImageLayout kDepthLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
constexpr VkImageLayout kDensityLayout = VK_IMAGE_LAYOUT_FRAGMENT_DENSITY_MAP_OPTIMAL_EXT;
// Depth may be tested and written before or after the fragment shader, so a dependency has to
// cover both stages.
constexpr VkPipelineStageFlags kDepthStages =
    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
constexpr Access kDepthRead{kDepthStages, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT};
constexpr Access kDepthWrite{kDepthStages, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT};

/// Colour, then depth and the density map where the shape has them.
std::vector<VkAttachmentDescription> attachmentsOf(const PassShape& shape,
                                                   VkImageLayout finalLayout) {
    // The order is a contract: createRenderPass refers to these by index, and framebufferFor and
    // begin list views and clear values in the same order.
    std::vector<VkAttachmentDescription> attachments;
    const auto add = [&](VkFormat format, VkAttachmentLoadOp load, VkAttachmentStoreOp store,
                         VkImageLayout before, VkImageLayout after) {
        attachments.push_back({.format = format,
                               .samples = VK_SAMPLE_COUNT_1_BIT,
                               .loadOp = load,
                               .storeOp = store,
                               .stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                               .stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE,
                               .initialLayout = before,
                               .finalLayout = after});
    };
    add(shape.colourFormat, shape.colourLoad, VK_ATTACHMENT_STORE_OP_STORE,
        VK_IMAGE_LAYOUT_UNDEFINED, finalLayout);
    if (shape.hasDepth()) {
        // Depth is cleared at the start and not needed after the pass, so it isn't stored and one
        // buffer can serve successive frames.
        add(shape.depthFormat, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_DONT_CARE,
            VK_IMAGE_LAYOUT_UNDEFINED, kDepthLayout);
    }
    if (shape.densityMap) {
        // The map is input to the pass, so it is loaded and must already be in the density layout.
        add(VK_FORMAT_R8G8_UNORM, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_DONT_CARE,
            kDensityLayout, kDensityLayout);
    }
    return attachments;
}

constexpr VkSubpassDependency dependency(uint32_t from, Access before, uint32_t to, Access after) {
    return {from, to, before.stages, after.stages, before.access, after.access};
}

bool createRenderPass(const VulkanContext& context, const PassShape& shape,
                      VkImageLayout finalLayout, VulkanHandle<VkRenderPass>& out) {
    const auto attachments = attachmentsOf(shape, finalLayout);
    const auto attachmentCount = static_cast<uint32_t>(attachments.size());
    const VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depth{1, kDepthLayout};
    const VkSubpassDescription subpass{
        .pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS,
        .colorAttachmentCount = 1,
        .pColorAttachments = &colour,
        .pDepthStencilAttachment = shape.hasDepth() ? &depth : nullptr};

    // Frames in flight share the depth buffer and may share the colour image.
    const Access writes = shape.hasDepth() ? kColourWrite | kDepthWrite : kColourWrite;
    const Access reads = shape.hasDepth() ? kColourRead | kDepthRead : kColourRead;
    // The first makes the pass wait for attachment writes of earlier work on the queue; the second
    // makes its colour visible to later sampling or copying. Depth has no part in the second, as
    // it isn't kept.
    const VkSubpassDependency dependencies[] = {
        dependency(VK_SUBPASS_EXTERNAL, writes, 0, reads | writes),
        dependency(0, kColourWrite, VK_SUBPASS_EXTERNAL, kFragmentRead | kTransferRead)};

    // The map comes last: index 2 behind colour and depth, 1 without depth.
    const VkRenderPassFragmentDensityMapCreateInfoEXT density{
        .sType = VK_STRUCTURE_TYPE_RENDER_PASS_FRAGMENT_DENSITY_MAP_CREATE_INFO_EXT,
        .fragmentDensityMapAttachment = {attachmentCount - 1, kDensityLayout}};
    const VkRenderPassMultiviewCreateInfo multiview{
        .sType = VK_STRUCTURE_TYPE_RENDER_PASS_MULTIVIEW_CREATE_INFO,
        .pNext = shape.densityMap ? &density : nullptr,
        .subpassCount = 1,
        .pViewMasks = &kBothEyes,
        .correlationMaskCount = 1,
        .pCorrelationMasks = &kBothEyes};

    // With multiview the density info hangs behind the multiview info; without it, multiview.pNext
    // supplies the density info or null directly.
    return context.create(out, {.pNext = shape.multiview ? &multiview : multiview.pNext,
                                .attachmentCount = attachmentCount,
                                .pAttachments = attachments.data(),
                                .subpassCount = 1,
                                .pSubpasses = &subpass,
                                .dependencyCount = std::size(dependencies),
                                .pDependencies = dependencies});
}

} // namespace

VkRenderPass RenderTargets::renderPassFor(VkImageLayout finalLayout) {
    // A layout not seen before gets a null handle first, so a failed creation is tried again on
    // the next call.
    VulkanHandle<VkRenderPass>& pass = renderPasses_[finalLayout];
    if (!pass) createRenderPass(context_, shape_, finalLayout, pass);
    return pass.get();
}

VkFramebuffer RenderTargets::framebufferFor(const FrameTarget& target, VkImageView depth) {
    const VkRenderPass pass = renderPassFor(target.finalLayout);
    if (!pass || lacksDensityMap(target)) return VK_NULL_HANDLE;

    // Entries are found by view handle, so a view must be forgotten here before it is destroyed: a
    // new view could get the same handle and match the old entry.
    Framebuffer& cached = framebuffers_[target.view];
    if (cached.handle) {
        if (cached.width == target.width && cached.height == target.height) {
            return cached.handle.get();
        }
        context_.waitForQueue(); // A frame in flight may still use the one that is replaced.
    }

    std::vector<VkImageView> views{target.view};
    if (shape_.hasDepth()) views.push_back(depth);
    if (shape_.densityMap) views.push_back(target.densityMap);
    cached.width = target.width;
    cached.height = target.height;
    // One layer is right for multiview too, where the view mask picks the layers of the
    // attachments.
    context_.create(cached.handle, {.renderPass = pass,
                                    .attachmentCount = static_cast<uint32_t>(views.size()),
                                    .pAttachments = views.data(),
                                    .width = target.width,
                                    .height = target.height,
                                    .layers = 1});
    return cached.handle.get();
}

void RenderTargets::begin(VkCommandBuffer commands, const FrameTarget& target,
                          const RenderRegion& region,
                          const std::array<float, 4>& clearColour) const {
    // Clearing and drawing are confined to this area. The viewport is placed on it as well, so a
    // region at x 100 that is 400 wide takes the whole clip range in pixels 100 to 500.
    const VkRect2D area{{static_cast<int32_t>(region.x), static_cast<int32_t>(region.y)},
                        {region.width, region.height}};
    // Indexed as the attachments are. Depth starts at 1, the far end of the viewport's range; the
    // density map is loaded and needs no entry.
    VkClearValue clears[] = {{}, {.depthStencil = {.depth = 1}}};
    std::ranges::copy(clearColour, clears[0].color.float32);
    const VkRenderPassBeginInfo info{.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO,
                                     .renderPass = renderPasses_.at(target.finalLayout).get(),
                                     .framebuffer = framebuffers_.at(target.view).handle.get(),
                                     .renderArea = area,
                                     .clearValueCount = shape_.hasDepth() ? 2u : 1u,
                                     .pClearValues = clears};
    vkCmdBeginRenderPass(commands, &info, VK_SUBPASS_CONTENTS_INLINE);

    const VkViewport viewport{.x = static_cast<float>(region.x),
                              .y = static_cast<float>(region.y),
                              .width = static_cast<float>(region.width),
                              .height = static_cast<float>(region.height),
                              .maxDepth = 1};
    vkCmdSetViewport(commands, 0, 1, &viewport);
    vkCmdSetScissor(commands, 0, 1, &area);
}

void RenderTargets::dropFramebuffers() {
    context_.waitForQueue();
    // The render passes stay, since they don't depend on an image or its size.
    framebuffers_.clear();
}

bool PrimingTarget::create(const VulkanContext& context, VkFormat format, uint32_t layers,
                           std::string* error) {
    return context.createImage({.width = kSize,
                                .height = kSize,
                                .layers = layers,
                                .format = format,
                                .usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT},
                               image_, error);
}

bool PrimingTarget::drawOnce(VulkanContext& context, RenderTargets& targets, const Draw& draw,
                             std::string* error) const {
    bool done = false;
    if (const VkCommandBuffer commands = context.beginOneShot(error)) {
        const bool drawn = draw(commands, target());
        // Ends the command buffer even if the draw declined, and reports a failure to end it in
        // preference to the draw's.
        done = context.endOneShot(commands, error) && (drawn || fail(error, "the first draw"));
    }
    // Runs after a failure too, since the draw may have cached a framebuffer before it went wrong.
    targets.forget(target().view);
    return done;
}

FrameParams PrimingTarget::eyes() {
    FrameParams params;
    for (EyeMatrices& eye : params.eyes) {
        // Both eyes get the same matrices; the rest of the parameters keep their defaults.
        eye = {.view = viewFromPose({}, {}),
               .projection = projectionFromFov(-1, 1, 1, -1, 0.05f, 1000)};
    }
    return params;
}

} // namespace mrd
