/*
 * Gives the renderer a two-layer image to blend into and copies it to the eye image in a pass of
 * its own. `create` builds the image, descriptors and pipeline and runs the pass once; frameTarget
 * then names the image to draw into, and `record` adds the copy to a command buffer after that
 * drawing. Between copies the blended image rests in the attachment layout, which both sides rely
 * on. Without a successful `create`, frameTarget is empty and `record` fails.
 */
#include "render/SrgbResolve.h"

#include "base/Text.h"
#include "render/Descriptors.h"
#include "render/GraphicsPipeline.h"
#include "render/RenderTargets.h"
#include "render/Spirv.h"

namespace mrd {
namespace {

constexpr uint32_t kEyes = 2;
// The blended image with its sampler, at binding 0. The pool is sized from the same entry, so the
// two can't disagree on the type.
constexpr Binding kBindings[] = {
    {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT}};

// The helpers below report just the name of the failed step; the public methods add this prefix
// once.
bool failAt(std::string* error, const std::string& step) {
    return fail(error, "sRGB resolve: " + step);
}

} // namespace

struct SrgbResolve::Resources {
    Resources(const ImageShape& imageShape, VkFormat eyeFormat)
        : shape(imageShape),
          eyeTargets(context,
                     {.colourFormat = eyeFormat, .colourLoad = VK_ATTACHMENT_LOAD_OP_DONT_CARE}) {}

    // Needs the blended image's view, so the image must exist by now. The set is written once here
    // and not updated later, so it can stay bound in frames in flight. Nearest filtering is enough
    // because the eye image has the same size: one texel for each pixel.
    bool createDescriptors(std::string* step) {
        if (!context.createSampler(VK_FILTER_NEAREST, 1, sampler)) {
            return fail(step, "vkCreateSampler");
        }
        if (!createSetLayout(context, kBindings, setLayout)) {
            return fail(step, "vkCreateDescriptorSetLayout");
        }
        if (!createDescriptorPool(context, 1, {{kBindings[0].type, 1}}, pool)) {
            return fail(step, "vkCreateDescriptorPool");
        }
        if (!allocateSet(context, pool.get(), setLayout.get(), set)) {
            return fail(step, "vkAllocateDescriptorSets");
        }
        writeSampledImage(context, set, 0, sampler.get(), blended.view.get());
        return true;
    }

    bool createPipeline(std::string* step) {
        if (!createPipelineLayout(context, setLayout.get(), {}, pipelineLayout)) {
            return fail(step, "vkCreatePipelineLayout");
        }
        const VkRenderPass renderPass = eyeTargets.renderPassFor();
        if (!renderPass) return fail(step, "vkCreateRenderPass");
        // The null argument drops the detailed message; the caller learns just that the pipeline
        // failed.
        return createGraphicsPipeline(context,
                                      {.vertexShader = spirv::kResolveVert,
                                       .fragmentShader = spirv::kResolveFrag,
                                       .layout = pipelineLayout.get(),
                                       .renderPass = renderPass},
                                      pipeline, nullptr) ||
               fail(step, "the pipeline");
    }

    // Copies the blended image into both layers of `eye`, whose framebuffer is made.
    void record(VkCommandBuffer commands, const FrameTarget& eye) const {
        // The barrier makes the blending's colour writes visible to the fragment shader and moves
        // the image to a layout that can be sampled. It has to come before the render pass begins,
        // and its counterpart after the pass ends.
        const VkImage image = blended.image.get();
        VulkanContext::imageBarrier(commands, image, kImageAttachment, kImageSampled);
        eyeTargets.begin(commands, eye, renderRegion(eye));
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.get());
        bindSet(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout.get(), set);
        vkCmdDraw(commands, kQuadVertices, 1, 0, 0);
        vkCmdEndRenderPass(commands);
        // The next frame must not draw into the image while this one still reads it.
        VulkanContext::imageBarrier(commands, image, kImageSampled, kImageAttachment);
    }

    // As the renderers are primed (RenderTargets.h): the pass runs once into an image of its own.
    bool prime(VkFormat eyeFormat, std::string* step) {
        PrimingTarget target;
        if (!target.create(context, eyeFormat, kEyes, step)) return false;
        const FrameTarget eye = target.target();
        // `record` is const and expects the framebuffer to exist, so it is made beforehand, here
        // as in SrgbResolve::record.
        if (!eyeTargets.framebufferFor(eye)) return fail(step, "vkCreateFramebuffer");
        const auto draw = [&](VkCommandBuffer commands, const FrameTarget& into) {
            // What the blended image holds before any frame is of no matter.
            VulkanContext::imageBarrier(commands, blended.image.get(),
                                        {VK_IMAGE_LAYOUT_UNDEFINED, kColourWrite},
                                        kImageAttachment);
            // Expects the attachment layout that the barrier above has set, and leaves the image
            // in it again.
            record(commands, into);
            return true;
        };
        return target.drawOnce(context, eyeTargets, draw, step);
    }

    // Declared first, so it exists before eyeTargets is given it and outlives every handle below,
    // as members are destroyed in reverse order.
    VulkanContext context;
    ImageShape shape;
    VulkanImage blended;
    VulkanHandle<VkSampler> sampler;
    VulkanHandle<VkDescriptorSetLayout> setLayout;
    VulkanHandle<VkDescriptorPool> pool;
    // A plain handle: the set is freed with its pool.
    VkDescriptorSet set = VK_NULL_HANDLE;
    VulkanHandle<VkPipelineLayout> pipelineLayout;
    RenderTargets eyeTargets;
    VulkanHandle<VkPipeline> pipeline;
};

SrgbResolve::SrgbResolve() = default;
// Defaulted here, where Resources is complete, because deleting one requires that.
SrgbResolve::~SrgbResolve() = default;

bool SrgbResolve::create(const VulkanDevice& device, uint32_t width, uint32_t height,
                         VkFormat eyeFormat, std::string* error) {
    // The old resources go first, so a failed `create` leaves none rather than the previous ones.
    destroy();
    const ImageShape shape{
        .width = width,
        .height = height,
        .layers = kEyes,
        .format = kFormat,
        .usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT};
    const ImageErrors imageErrors{.noMemoryType = "vkAllocateMemory", .memory = "vkAllocateMemory"};

    auto made = std::make_unique<Resources>(shape, eyeFormat);
    std::string step;
    // The order matters: the descriptors need the image's view, the pipeline needs the set layout,
    // and priming needs them all. On failure `made` releases whatever was built.
    if (!made->context.init(device, &step) ||
        !made->context.createImage(shape, made->blended, &step, imageErrors) ||
        !made->createDescriptors(&step) || !made->createPipeline(&step) ||
        !made->prime(eyeFormat, &step)) {
        return failAt(error, step);
    }
    resources_ = std::move(made);
    return true;
}

void SrgbResolve::destroy() {
    resources_.reset();
}

// The handles change with each `create`, so a target fetched earlier is then stale. Whoever draws
// into it must end in finalLayout, since the copy's first barrier starts from there.
FrameTarget SrgbResolve::frameTarget() const {
    if (!resources_) return {};
    return {.image = resources_->blended.image.get(),
            .view = resources_->blended.view.get(),
            .width = resources_->shape.width,
            .height = resources_->shape.height,
            .finalLayout = kImageAttachment.layout};
}

// `eyeView` must show two layers in the format given to `create`, and the image must have the size
// given there, as that size is used unchecked. When this returns false, no command has been
// recorded.
bool SrgbResolve::record(VkCommandBuffer commands, VkImage eyeImage, VkImageView eyeView,
                         VkImageLayout finalLayout, std::string* error) {
    if (!resources_) return failAt(error, "not ready");
    Resources& pass = *resources_;
    const FrameTarget eye{.image = eyeImage,
                          .view = eyeView,
                          .width = pass.shape.width,
                          .height = pass.shape.height,
                          .finalLayout = finalLayout};
    if (!pass.eyeTargets.framebufferFor(eye)) return failAt(error, "vkCreateFramebuffer");
    pass.record(commands, eye);
    return true;
}

} // namespace mrd
