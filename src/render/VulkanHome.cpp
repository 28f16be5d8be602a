/*
 * Draws a small scene in one render pass, for one view or two at once: a sky, an emblem made of
 * two scaled copies of a sphere, then blended cards and particles as instances. init builds the
 * buffers, atlas, descriptors and pipelines in the order they depend on each other, then draws
 * once to prime them. Each draw takes the next slot of the uniform and instance buffers and writes
 * it from the CPU without waiting. The caller must therefore have at most framesInFlight frames
 * pending, or a slot would change while the GPU reads it.
 */
#include "render/VulkanHome.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "render/Descriptors.h"
#include "render/FrameUniforms.h"
#include "render/GraphicsPipeline.h"
#include "render/Icosphere.h"
#include "render/ShaderConstants.h"
#include "render/Spirv.h"

namespace mrd {
namespace {

/// The std140 block of shaders/Home.glsl.
struct HomeUniforms {
    // std140 places array elements 16 bytes apart, while a Vec3 has 12. The alignment adds the
    // missing 4, so that the second eye is found where the shader looks.
    struct alignas(16) Position {
        Vec3 value;
    };

    std::array<Mat4, 2> viewProj;
    std::array<Mat4, 2> invViewProj;
    std::array<Position, 2> eyePosition;
    Vec3 centre;
    float emblemRadius;
    float spin;
    float time;
    float floorY;
    float srgbTarget;
};
// Four matrices of 64 bytes and two positions of 16 put `centre` at 288; its 12 bytes and five
// floats end the block at 320. Any change to a member must be made in the shader block as well.
static_assert(sizeof(HomeUniforms) == 320 && offsetof(HomeUniforms, centre) == 288);

/// The push constants of shaders/EmblemPart.glsl.
struct HomeEmblemPush {
    // Each Vec3 is followed by a float that fills its fourth component, so the block needs no
    // padding. Its 32 bytes are well within the 128 that Vulkan guarantees for push constants.
    Vec3 scale;
    float wobble;
    Vec3 tint;
    float flatness;
};
static_assert(sizeof(HomeEmblemPush) == 32);

// The second part is narrower than the first in x and y but deeper in z, 0.62 against 0.48. Tints
// are given in 255ths, so 204 becomes 0.8. If a scale or wobble grows, kEmblemReach must be
// checked again.
constexpr HomeEmblemPush kEmblemParts[] = {
    {.scale = {1.0f, 0.94f, 0.48f}, .wobble = 1.0f, .tint = Vec3{204, 88, 51} / 255, .flatness = 0},
    {.scale = {0.62f, 0.57f, 0.62f},
     .wobble = 0.3f,
     .tint = Vec3{229, 231, 235} / 255,
     .flatness = 0.85f}};
// Four rounds of splitting an icosahedron, with corners shared, give 2562 vertices, which the
// 16-bit indices of recordEmblem can address. Seven rounds would give 163842, too many for them.
constexpr int kEmblemSubdivisions = 4;

// Used both for the render passes of targets_ and for the image in ensureDepth, which must agree
// for a framebuffer to be valid.
constexpr VkFormat kDepthFormat = VK_FORMAT_D16_UNORM;
constexpr VkDeviceSize kLeadInBytes = gpu::kLeadInInstances * sizeof(HomeInstance);
// A slot starts with room for the lead-in instances, so the first real record has the instance
// index kLeadInInstances.
constexpr VkDeviceSize kInstanceSlotBytes = kLeadInBytes + kMaxHomeInstances * sizeof(HomeInstance);
constexpr uint32_t kInstanceAttributes = 2;
constexpr VkShaderStageFlags kBothStages =
    VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

// These are also the indices into kBindings, so its entries must keep this order.
constexpr uint32_t kUniformsBinding = 0, kAtlasBinding = 1;
constexpr Binding kBindings[] = {
    {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, kBothStages},
    {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT}};

// The emblem's surface lies within this many of its radii of its centre: a part's outline and
// waves add at most 15.5% and 10.5% to its largest scale, which is 1.
constexpr float kEmblemReach = 1.28f;

// Whether a sphere lies inside every view's clip volume, so that none of its triangles is clipped.
bool insideEveryView(const std::array<Mat4, 2>& toClip, uint32_t views, Vec3 centre, float radius) {
    // -w <= x, y <= w and 0 <= z <= w, each as so much of w and so much of a row of clip space.
    struct Plane {
        // `row` is the clip coordinate to test: 0 for x, 1 for y, 2 for z. The plane {1, 1, -1}
        // thus stands for w - y >= 0, and {2, 0, 1} for z >= 0.
        int row;
        float w, other;
    };
    constexpr Plane kPlanes[] = {{0, 1, 1},  {0, 1, -1}, {1, 1, 1},
                                 {1, 1, -1}, {2, 0, 1},  {2, 1, -1}};
    for (uint32_t view = 0; view < views; ++view) {
        const Mat4& m = toClip[view]; // column-major
        for (const Plane& plane : kPlanes) {
            const auto at = [&](int column) {
                // Element 4 * column + 3 belongs to the w row. Mixing the two rows turns the
                // clip-space condition into a plane in the space of `centre`, with at(3) as its
                // constant term.
                return plane.w * m[4 * column + 3] + plane.other * m[4 * column + plane.row];
            };
            const Vec3 normal{at(0), at(1), at(2)};
            // The normal is not of unit length, so the radius is scaled by that length instead.
            // With a length of 2, a constant of 1 and the centre at the origin, a radius of 0.4
            // passes (1 > 0.8) and 0.5 does not. The negated comparison also makes a NaN count as
            // clipped, the cautious answer.
            if (!(dot(normal, centre) + at(3) > radius * length(normal))) return false;
        }
    }
    return true;
}

// The matrix starts as zeros, so its contents are defined even if invert writes nothing to it.
Mat4 inverseOrZero(const Mat4& m) {
    Mat4 inverse{.m = {}};
    invert(m, inverse);
    return inverse;
}

HomeUniforms makeUniforms(const FrameParams& frame, const HomeParams& home, uint32_t views,
                          bool srgbTarget) {
    HomeUniforms uniforms{.viewProj = worldToClip(frame, views),
                          .centre = home.centre,
                          .emblemRadius = home.emblemRadius,
                          .spin = home.spin,
                          .time = home.time,
                          .floorY = home.floorY,
                          .srgbTarget = srgbTarget ? 1.0f : 0.0f};
    // Both entries are filled even when there is one view, so the shader block holds no stale
    // data. The eye's position is the origin of view space taken back through the inverse view
    // matrix: a view that moves the world by -1.6 has its eye at 1.6.
    for (size_t view = 0; view < uniforms.viewProj.size(); ++view) {
        uniforms.invViewProj[view] = inverseOrZero(uniforms.viewProj[view]);
        uniforms.eyePosition[view].value =
            transformPoint(inverseOrZero(eyeOf(frame, views, view).view), {});
    }
    return uniforms;
}

} // namespace

std::unique_ptr<HomeRenderer> createVulkanHome(const VulkanDevice& device, VkFormat colourFormat,
                                               uint32_t views, uint32_t framesInFlight,
                                               bool densityMap, std::string* error) {
    auto home = std::make_unique<VulkanHome>(colourFormat, views, framesInFlight, densityMap);
    // A failed init destroys the half-built object on return, and its destructor copes with that
    // state.
    if (!home->init(device, error)) return nullptr;
    return home;
}

// Any view count other than 1 is taken as 2, the size of the uniform arrays. At least one frame is
// assumed, since draw divides by this number.
VulkanHome::VulkanHome(VkFormat colourFormat, uint32_t views, uint32_t framesInFlight,
                       bool densityMap)
    : colourFormat_(colourFormat),
      views_(views == 1 ? 1 : 2),
      framesInFlight_(std::max(framesInFlight, 1u)),
      targets_(context_, {.colourFormat = colourFormat,
                          .depthFormat = kDepthFormat,
                          .multiview = views_ > 1,
                          .densityMap = densityMap}) {}

// The members are released after this body, and Vulkan requires the GPU to be done with them by
// then.
VulkanHome::~VulkanHome() {
    context_.waitForQueue();
}

// The order is needed: the descriptors refer to the uniform buffer and to the atlas, the pipelines
// to the set layout, and the priming draw to all of them.
bool VulkanHome::init(const VulkanDevice& device, std::string* error) {
    return context_.init(device, error) && createBuffers(error) && atlas_.create(context_, error) &&
           createDescriptors(error) && createPipelines(error) && prime(error);
}

// As the splat renderer is primed (RenderTargets.h), and with as little reason with density maps:
// the sky, the emblem, a card and a particle are drawn once into a target of their own, whose
// depth buffer goes with it.
bool VulkanHome::prime(std::string* error) {
    if (targets_.usesDensityMap()) return true;
    PrimingTarget target;
    if (!target.create(context_, colourFormat_, views_, error)) return false;
    HomeParams home;
    // One instance has the default kind and the other is a particle, so both kinds pass through
    // the card pipeline.
    home.instances = {{.position = {0, 0, -1}, .size = 0.1f, .tile = 0},
                      {.position = {0, 0, -1}, .size = 0.1f, .kind = HomeInstance::kParticle}};
    const bool primed = target.drawOnce(
        context_, targets_,
        [&](VkCommandBuffer commands, const FrameTarget& into) {
            return draw(commands, into, PrimingTarget::eyes(), home);
        },
        error);
    // The depth buffer has the priming target's size, so it is dropped for ensureDepth to make one
    // that fits the first real frame. Restarting the counter hands out slot 0 again. Both need the
    // GPU to have finished the priming draw.
    depth_ = {};
    depthWidth_ = depthHeight_ = 0;
    frameCounter_ = 0;
    return primed;
}

// All four buffers are host-visible, so they are filled by plain writes with no staging copy. The
// uniform and instance buffers hold one slot per frame in flight: three frames at a stride of 512
// bytes take 1536 bytes of uniforms.
bool VulkanHome::createBuffers(std::string* error) {
    const auto create = [&](VkDeviceSize size, VkBufferUsageFlags usage, VulkanBuffer& out) {
        return context_.createBuffer(size, usage, Memory::HostVisible, out, error);
    };
    const Mesh sphere = makeIcosphere(kEmblemSubdivisions);
    const std::span positions(sphere.positions);
    const std::span indices(sphere.indices);
    uniformStride_ = context_.uniformStride(sizeof(HomeUniforms));
    if (!create(framesInFlight_ * uniformStride_, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, uniforms_) ||
        !create(framesInFlight_ * kInstanceSlotBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                instanceRing_) ||
        !create(positions.size_bytes(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, sphereVertices_) ||
        !create(indices.size_bytes(), VK_BUFFER_USAGE_INDEX_BUFFER_BIT, sphereIndices_)) {
        return false;
    }
    sphereVertices_.write(0, positions);
    sphereIndices_.write(0, indices);
    sphereIndexCount_ = static_cast<uint32_t>(indices.size());
    return true;
}

// One descriptor set serves all frames. Its uniform range covers a single block at offset 0, and
// the dynamic offset given when binding moves it to the frame's slot, so the set is not rewritten
// while in use.
bool VulkanHome::createDescriptors(std::string* error) {
    const VkDescriptorType uniformsType = kBindings[kUniformsBinding].type;
    if (!createSetLayout(context_, kBindings, setLayout_) ||
        !createDescriptorPool(context_, 1, {{uniformsType, 1}, {kBindings[kAtlasBinding].type, 1}},
                              descriptorPool_)) {
        return fail(error, "home descriptors");
    }
    if (!allocateSet(context_, descriptorPool_.get(), setLayout_.get(), descriptorSet_)) {
        return fail(error, "home descriptor set");
    }
    writeBuffer(context_, descriptorSet_, kUniformsBinding, uniformsType,
                {uniforms_.get(), 0, sizeof(HomeUniforms)});
    writeSampledImage(context_, descriptorSet_, kAtlasBinding, atlas_.sampler(), atlas_.view());
    return true;
}

bool VulkanHome::createPipelines(std::string* error) {
    if (!createPipelineLayout(context_, setLayout_.get(), {kBothStages, 0, sizeof(HomeEmblemPush)},
                              pipelineLayout_)) {
        return fail(error, "home pipeline layout");
    }
    // The shape comes by value, so the fields common to all three pipelines can be filled in here.
    const auto createPipeline = [&](VulkanHandle<VkPipeline>& out, GraphicsPipelineShape shape) {
        shape.name = "home pipeline";
        shape.layout = pipelineLayout_.get();
        shape.renderPass = targets_.renderPassFor();
        return createGraphicsPipeline(context_, shape, out, error);
    };
    constexpr VertexInput kPositions{1, sizeof(Vec3), VK_FORMAT_R32G32B32_SFLOAT,
                                     VK_VERTEX_INPUT_RATE_VERTEX};
    // The emblem writes depth, so its two parts hide each other correctly in either order. Cards
    // test against that depth without writing it: they vanish behind the emblem but do not cut
    // holes in each other, and they blend in the order of the instances.
    return createPipeline(skyPipeline_,
                          {.vertexShader = spirv::kSkyVert, .fragmentShader = spirv::kSkyFrag}) &&
           createPipeline(spherePipeline_, {.vertexShader = spirv::kEmblemVert,
                                            .fragmentShader = spirv::kEmblemFrag,
                                            .input = kPositions,
                                            .depth = DepthUse::TestAndWrite}) &&
           createPipeline(cardPipeline_, {.vertexShader = spirv::kCardVert,
                                          .fragmentShader = spirv::kCardFrag,
                                          .input = {kInstanceAttributes, sizeof(HomeInstance)},
                                          .depth = DepthUse::Test,
                                          .blend = Blend::PremultipliedOver});
}

bool VulkanHome::ensureDepth(uint32_t width, uint32_t height) {
    // The framebuffers hold the old depth view, so they are dropped before createImage releases
    // it. A target of the same size keeps both.
    if (depth_.image) {
        if (depthWidth_ == width && depthHeight_ == height) return true;
        targets_.dropFramebuffers();
    }
    // Storing the size before the image exists does no harm: a failure leaves depth_ empty, and
    // the next call then tries again whatever the size.
    depthWidth_ = width;
    depthHeight_ = height;
    const ImageShape shape{.width = width,
                           .height = height,
                           .layers = views_,
                           .format = kDepthFormat,
                           .usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT |
                                    VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT};
    std::string error;
    if (context_.createImage(shape, depth_, &error)) return true;
    logError("Home: no depth buffer: %s", error.c_str());
    return false;
}

// The depth image comes before the framebuffer, which is looked up with its view. Each failure
// returns before draw has recorded anything or used up a slot.
bool VulkanHome::prepareTarget(const FrameTarget& target) {
    if (targets_.lacksDensityMap(target)) {
        logError("Home: set up for a fragment density map, but the frame target has none");
        return false;
    }
    return ensureDepth(target.width, target.height) &&
           targets_.framebufferFor(target, depth_.view.get());
}

bool VulkanHome::draw(VkCommandBuffer commands, const FrameTarget& target, const FrameParams& frame,
                      const HomeParams& home) {
    if (!prepareTarget(target)) return false;
    // With three frames in flight, successive draws use slots 0, 1, 2, 0, 1. The same slot serves
    // the uniforms and the instances.
    const auto slot = static_cast<uint32_t>(frameCounter_++ % framesInFlight_);
    const auto uniformOffset = static_cast<uint32_t>(slot * uniformStride_);
    const HomeUniforms uniforms = makeUniforms(frame, home, views_, isSrgbFormat(colourFormat_));
    uniforms_.store(uniformOffset, uniforms);

    targets_.begin(commands, target, {0, 0, target.width, target.height}, {0, 0, 0, 1});
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout_.get(), 0, 1,
                            &descriptorSet_, 1, &uniformOffset);
    // The sky goes first so that the emblem and the blended cards land on top of it.
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, skyPipeline_.get());
    vkCmdDraw(commands, kQuadVertices, 1, 0, 0);
    // The sphere tested is wider than the nominal emblem: a radius of 0.5 is tested as 0.64, to
    // take in the outline and the waves.
    recordEmblem(commands, !insideEveryView(uniforms.viewProj, views_, home.centre,
                                            kEmblemReach * home.emblemRadius));
    recordInstances(commands, slot, home.instances);
    vkCmdEndRenderPass(commands);
    return true;
}

void VulkanHome::recordEmblem(VkCommandBuffer commands, bool clipped) const {
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, spherePipeline_.get());
    bindVertices(commands, sphereVertices_, 0);
    vkCmdBindIndexBuffer(commands, sphereIndices_.get(), 0, VK_INDEX_TYPE_UINT16);
    // The lead-in costs the software driver a second pass over the mesh, about a millisecond a
    // frame; an emblem that no view clips needs none.
    const uint32_t first = clipped ? 0 : gpu::kLeadInInstances;
    for (const HomeEmblemPush& part : kEmblemParts) {
        pushConstants(commands, pipelineLayout_.get(), kBothStages, part);
        // The last instance drawn has the index kLeadInInstances in both cases. A clipped emblem
        // starts at 0 and draws the lead-in before it; an unclipped one starts at that index and
        // draws a single instance.
        vkCmdDrawIndexed(commands, sphereIndexCount_, gpu::kLeadInInstances + 1 - first, 0, 0,
                         first);
    }
}

void VulkanHome::recordInstances(VkCommandBuffer commands, uint32_t slot,
                                 std::span<const HomeInstance> instances) {
    // Instances beyond kMaxHomeInstances are dropped without an error, because writing them would
    // run into the next frame's slot.
    const auto count = static_cast<uint32_t>(std::min<size_t>(instances.size(), kMaxHomeInstances));
    if (count == 0) return;
    instanceRing_.write(slot * kInstanceSlotBytes + kLeadInBytes, instances.first(count));
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, cardPipeline_.get());
    // The binding starts at the slot itself, not at the records, so that the lead-in instances
    // take up the first indices. Instance kLeadInInstances then reads the first record written
    // above.
    bindVertices(commands, instanceRing_, slot * kInstanceSlotBytes);
    vkCmdDraw(commands, kQuadVertices, gpu::kLeadInInstances + count, 0, 0);
}

} // namespace mrd
