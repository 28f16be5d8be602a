/*
 * Draws a Gaussian splat scene and its markers into a caller's command buffer, with compute passes
 * ahead of one render pass. setScene builds a Scene holding buffers, a sort and a descriptor set
 * per frame slot, and draw picks a slot from frameCounter_, writes its host data, then records
 * projection, sort and quads. The passes hand results on through the scene's buffers, and the draw
 * takes its arguments from one of them. frameCounter_ also dates the scenes that have been
 * replaced, which stay alive until the frames that may use them are done. init must succeed before
 * anything is drawn.
 */
#include "render/VulkanRenderer.h"

#include <algorithm>
#include <utility>

#include "base/Job.h"
#include "base/Log.h"
#include "render/Descriptors.h"
#include "render/GraphicsPipeline.h"
#include "render/ShaderConstants.h"
#include "render/Spirv.h"

namespace mrd {
namespace {

// Replaced scenes wait in a queue for their frames to end. The ninth one makes retireScene wait
// for the GPU and free the lot, which bounds the memory they hold when scenes change faster than
// frames are drawn.
constexpr size_t kMaxRetiredScenes = 8;
constexpr VkDeviceSize kDummyBytes = 16;
constexpr VkShaderStageFlags kSplatStages =
    VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_COMPUTE_BIT;

// Indices for a run of quads, two triangles each, built at compile time. The division picks the
// quad and the remainder its corner: with six indices and four vertices to a quad, i = 8 gives 8 /
// 6 * 4 + kCorners[2] = 4 + 2 = 6. The second triangle reuses corners 2 and 1.
constexpr auto kQuadIndices = [] {
    constexpr uint16_t kCorners[gpu::kIndicesPerQuad] = {0, 1, 2, 2, 1, 3};
    std::array<uint16_t, gpu::kQuadsPerInstance * gpu::kIndicesPerQuad> indices;
    for (uint32_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<uint16_t>(i / gpu::kIndicesPerQuad * gpu::kVerticesPerQuad +
                                           kCorners[i % gpu::kIndicesPerQuad]);
    }
    return indices;
}();

// One splat with colours of a band, a metre ahead of both eyes, and a marker beside it.
SplatSet primingSplat() {
    SplatSet splats;
    splats.reset(1, 1);
    std::ranges::copy(std::array{0.0f, 0.0f, -1.0f}, splats.positions.begin());
    splats.setRotation(0, 1, 0, 0, 0);
    std::ranges::fill(splats.scales, 0.1f);
    std::ranges::fill(splats.colours, 1.0f);
    splats.computeBounds();
    return splats;
}

// Any view count but 1 becomes 2, so 0 gives two views. At least one frame in flight is needed
// because draw takes the frame counter modulo this number, and the ring and the descriptor sets
// are sized by it.
RendererConfig normalised(RendererConfig config) {
    config.views = config.views == 1 ? 1 : 2;
    config.framesInFlight = std::max(config.framesInFlight, 1u);
    return config;
}

} // namespace

std::unique_ptr<Renderer> createVulkanRenderer(const VulkanDevice& device,
                                               const RendererConfig& config, std::string* error) {
    auto renderer = std::make_unique<VulkanRenderer>(config);
    if (!renderer->init(device, error)) return nullptr;
    return renderer;
}

// targets_ reads config_ and keeps company with context_, so both must stay declared before it in
// the class: members are initialised in declaration order, whatever the order written here. No
// device is known until init.
VulkanRenderer::VulkanRenderer(const RendererConfig& config)
    : config_(normalised(config)),
      targets_(context_, {.colourFormat = config_.colourFormat,
                          .multiview = config_.views > 1,
                          .densityMap = config_.densityMap}) {}

// The members free their Vulkan objects after this body, and submitted frames may still be using
// them.
VulkanRenderer::~VulkanRenderer() {
    context_.waitForQueue();
}

// The chain stops at the first failure, and its order matters: the context comes first because the
// rest create their objects through it, and priming comes last because it draws a whole frame with
// everything made before it. The GPU sort is created only if the configuration asks for it.
bool VulkanRenderer::init(const VulkanDevice& device, std::string* error) {
    return context_.init(device, error) && checkDevice(error) && createFixedBuffers(error) &&
           createPipelines(error) &&
           markers_.create(context_, targets_.renderPassFor(), config_, error) &&
           (config_.sortMode == SortMode::Cpu || gpuSort_.create(context_, error)) && prime(error);
}

// Every pass of a frame runs once, on a scene and a target of its own, and both go before any
// frame comes. A density map would need one of its own too, so a renderer made for them isn't
// primed.
bool VulkanRenderer::prime(std::string* error) {
    if (targets_.usesDensityMap()) return true;
    PrimingTarget target;
    auto scene = std::make_unique<Scene>();
    const SplatSet splats = primingSplat();
    // examineScene fills the facts that createScene then reads, so the two can't be swapped.
    if (!target.create(context_, config_.colourFormat, config_.views, error) ||
        !examineScene(splats, {}, context_.properties().limits, scene->facts, error) ||
        !createScene(splats, *scene, error)) {
        return false;
    }
    // draw works on scene_, so the priming scene has to stand there while the frame is recorded.
    scene_ = std::move(scene);
    const Marker marker{.position = {0.1f, 0, -1}, .radius = 0.05f, .colour = {1, 1, 1, 1}};
    FrameParams params = PrimingTarget::eyes();
    params.markers = {&marker, 1};
    const bool primed = target.drawOnce(
        context_, targets_,
        [&](VkCommandBuffer commands, const FrameTarget& into) {
            return draw(commands, into, params);
        },
        error);
    // Done whether or not the draw succeeded. Without the reset of the counter, the first real
    // frame would be number 1 instead of 0 and hasScene would report the priming scene.
    scene_.reset();
    frameCounter_ = 0;
    return primed;
}

bool VulkanRenderer::checkDevice(std::string* error) const {
    if (context_.properties().apiVersion < VK_API_VERSION_1_1) {
        return fail(error, "the renderer needs Vulkan 1.1 (multiview)");
    }
    // The shaders read the view index, so one view needs it too.
    VkPhysicalDeviceMultiviewFeatures multiview{
        .sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MULTIVIEW_FEATURES};
    // The multiview struct hangs on the pNext chain, so the one query below fills it in as well.
    VkPhysicalDeviceFeatures2 features{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
                                       .pNext = &multiview};
    vkGetPhysicalDeviceFeatures2(context_.physicalDevice(), &features);
    return multiview.multiview || fail(error, "the device does not support multiview");
}

bool VulkanRenderer::createFixedBuffers(std::string* error) {
    // Slot n's uniforms start at n * uniformStride_. Vulkan requires such an offset to be a
    // multiple of the device's minUniformBufferOffsetAlignment, so the stride can be larger than
    // the struct.
    uniformStride_ = context_.uniformStride(sizeof(FrameUniforms));
    return context_.createBuffer(config_.framesInFlight * uniformStride_,
                                 VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, Memory::HostVisible,
                                 uniformRing_, error) &&
           context_.createBuffer(
               sizeof(kQuadIndices),
               VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
               Memory::DeviceLocal, quadIndices_, error) &&
           context_.upload(quadIndices_, 0, std::as_bytes(std::span(kQuadIndices)), error) &&
           context_.createBuffer(kDummyBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                                 Memory::DeviceLocal, dummyBuffer_, error);
}

bool VulkanRenderer::createPipelines(std::string* error) {
    // One set layout serves the compute and the graphics pipelines, so a single descriptor set per
    // frame slot is enough for the whole frame. Every binding is a storage buffer except the frame
    // uniforms; createSceneSets must write the same types.
    std::array<Binding, gpu::kSplatBindings> bindings;
    bindings.fill({VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kSplatStages});
    bindings[gpu::kFrameBinding].type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    if (!createSetLayout(context_, bindings, splatSetLayout_) ||
        !createPipelineLayout(context_, splatSetLayout_.get(), {}, splatPipelineLayout_)) {
        return fail(error, "splat pipeline layout");
    }

    const VkPipelineLayout layout = splatPipelineLayout_.get();
    const auto buildComputePipeline = [&](ShaderCode code, VulkanHandle<VkPipeline>& out) {
        return context_.createComputePipeline(layout, code, out, error, "compute pipeline");
    };
    return buildComputePipeline(spirv::kShColoursComp, shPipeline_) &&
           buildComputePipeline(spirv::kProjectComp, projectPipeline_) &&
           buildComputePipeline(spirv::kIndirectComp, indirectPipeline_) &&
           createGraphicsPipeline(context_,
                                  {.name = "graphics pipeline",
                                   .vertexShader = spirv::kSplatVert,
                                   .fragmentShader = spirv::kSplatFrag,
                                   .layout = layout,
                                   .renderPass = targets_.renderPassFor(),
                                   .blend = Blend::PremultipliedOver},
                                  splatPipeline_, error);
}

// Replaces the scene by one of two routes. A non-empty set of up to kMaxDirectSplats splats
// retires the old scene, normally without waiting for the GPU; anything else waits and frees the
// old scene before building the new one. Either way the old scene is gone before the new one is
// checked, so after a failure there is no scene.
bool VulkanRenderer::setScene(const SplatSet& splats, const Mat4& model, std::string* error) {
    // A large scene may need the old one's memory, and its upload waits for the GPU anyway.
    const bool direct = splats.count > 0 && splats.count <= kMaxDirectSplats;
    if (direct) {
        retireScene();
    } else {
        releaseScene();
    }

    auto scene = std::make_unique<Scene>();
    if (!examineScene(splats, model, context_.properties().limits, scene->facts, error)) {
        return false;
    }
    // Stays false unless createScene runs to its end and succeeds.
    bool created = false;
    runGuarded([&] { created = createScene(splats, *scene, error); }, error);
    if (!created) {
        // The wait inside comes before the half-built scene is destroyed on return, so work
        // already submitted for its buffers has ended by then.
        releaseScene();
        return false;
    }
    scene_ = std::move(scene);

    // The exchange runs only for direct scenes, so the first of those is logged and later ones are
    // not, while the larger scenes are logged each time.
    if (!direct || !std::exchange(loggedDirect_, true)) {
        logInfo("scene: %u splats, SH bands %u, %s sort%s", splats.count, scene_->facts.shBands,
                scene_->cpuOrder ? "CPU" : "GPU",
                direct ? " (written directly; not logged again)" : "");
    }
    return true;
}

// The buffers come first because the GPU sort takes their handles as input, and the descriptor
// sets last because they name the order buffer and the draw lists made in between. Which sort is
// used shows afterwards in whether cpuOrder holds a value.
bool VulkanRenderer::createScene(const SplatSet& splats, Scene& scene, std::string* error) {
    if (!scene.buffers.create(context_, splats, scene.facts, error)) return false;

    const uint32_t n = splats.count;
    if (config_.sortMode == SortMode::Cpu) {
        // The count is widened before the multiplication, since three times a 32-bit count
        // overflows from 1431655766 splats on.
        const std::span positions(splats.positions.data(), size_t{n} * 3);
        return scene.cpuOrder.emplace().create(context_, positions, config_.framesInFlight,
                                               error) &&
               createSceneSets(scene, error);
    }
    scene.facts.keyBits = GpuSort::keyBitsFor(n);
    const GpuSort::Input input{.keys = scene.buffers.keys.get(),
                               .count = scene.buffers.visibleCount.get(),
                               .dispatch = scene.buffers.indirect.get(),
                               .dispatchOffset = kSortDispatchOffset};
    return gpuSort_.prepare(n, input, scene.gpuOrder, error) &&
           scene.drawList.create(context_, n, config_.framesInFlight, error) &&
           createSceneSets(scene, error);
}

// Makes a set for each frame slot, so that one slot's set can be rewritten while the GPU reads
// another's. The pool is sized exactly: three slots take three uniform descriptors and 3 *
// (kSplatBindings - 1) storage descriptors.
bool VulkanRenderer::createSceneSets(Scene& scene, std::string* error) {
    const uint32_t sets = config_.framesInFlight;
    if (!createDescriptorPool(
            context_, sets,
            {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, sets},
             {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, sets * (gpu::kSplatBindings - 1)}},
            scene.descriptorPool)) {
        return fail(error, "descriptor pool");
    }

    // boundOrder starts as the buffer that the loop below binds, which lets prepareSlot skip the
    // rewrite until the order moves to another buffer.
    scene.slots.resize(sets, {.boundOrder = scene.order()});
    for (uint32_t slot = 0; slot < sets; ++slot) {
        VkDescriptorSet& set = scene.slots[slot].set;
        if (!allocateSet(context_, scene.descriptorPool.get(), splatSetLayout_.get(), set, error)) {
            return false;
        }
        // A null handle is replaced by the dummy buffer, so that a binding the scene has no data
        // for still holds a valid descriptor.
        const auto bind = [&](uint32_t binding, VkBuffer buffer) {
            writeStorageBuffers(context_, set, binding, {buffer ? buffer : dummyBuffer_.get()});
        };
        const SceneBuffers& buffers = scene.buffers;
        writeBuffer(context_, set, gpu::kFrameBinding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
                    {uniformRing_.get(), slot * uniformStride_, sizeof(FrameUniforms)});
        bind(gpu::kPositionsBinding, buffers.positions.get());
        bind(gpu::kShapesBinding, buffers.shapes.get());
        bind(gpu::kBaseColoursBinding, buffers.baseColours.get());
        bind(gpu::kShLabelsBinding, buffers.shLabels.get());
        bind(gpu::kShPaletteBinding, buffers.shPalette.get());
        bind(gpu::kColoursBinding, buffers.colours.get());
        bind(gpu::kProjectedBinding, buffers.projected.get());
        bind(gpu::kKeysBinding, buffers.keys.get());
        bind(gpu::kVisibleCountBinding, buffers.visibleCount.get());
        bind(gpu::kIndirectBinding, buffers.indirect.get());
        bind(gpu::kOrderBinding, scene.order());
        // With the CPU sort the draw list is never created, so its binding gets the dummy.
        bind(gpu::kDrawListBinding, scene.cpuOrder ? VK_NULL_HANDLE : scene.drawList.buffer(slot));
    }
    return true;
}

// Parks the scene until the frames that may read it are over. With the counter at 10 and two
// frames in flight, the last user is frame 9 and the scene is freed once the counter reaches 12.
// Finished scenes are collected first so that they don't count towards the limit.
void VulkanRenderer::retireScene() {
    collectRetired();
    if (!scene_) return;
    if (scene_->cpuOrder) scene_->cpuOrder->stop();
    retired_.push_back({frameCounter_ + config_.framesInFlight, std::move(scene_)});
    if (retired_.size() > kMaxRetiredScenes) releaseScene();
}

void VulkanRenderer::releaseScene() {
    context_.waitForQueue();
    retired_.clear();
    scene_.reset();
}

// Scenes are queued with a freeFromFrame that never falls, so the first one not yet due ends the
// search.
void VulkanRenderer::collectRetired() {
    while (!retired_.empty() && retired_.front().freeFromFrame <= frameCounter_) {
        retired_.pop_front();
    }
}

// A draw list takes precedence over the limit, and a limit of 0 means none. Of 1000 splats, a
// limit of 300 gives 300, a limit of 5000 gives 1000, and a list of 50 gives 50 under either. With
// the CPU sort, both are ignored.
ActiveSplats VulkanRenderer::Scene::active() const {
    if (cpuOrder) return {.count = facts.count};
    const bool listed = drawList.size() > 0;
    const uint32_t limited = splatLimit > 0 ? std::min(splatLimit, facts.count) : facts.count;
    return {listed ? drawList.size() : limited, listed};
}

// Colours are computed for the active splats alone. Going from 300 to 500 brings in 200 that may
// have none for the current eye, so forgetting shEye makes the next frame compute them again; a
// lower limit keeps the colours.
void VulkanRenderer::setSplatLimit(uint32_t n) {
    if (!scene_) return;
    const uint32_t before = scene_->active().count;
    scene_->splatLimit = n;
    if (scene_->active().count > before) scene_->shEye.reset();
}

bool VulkanRenderer::setDrawList(std::span<const uint32_t> indices) {
    if (!scene_) return indices.empty();
    // Read before set() changes the answer.
    const bool wasListed = scene_->active().listed;
    if (!scene_->drawList.set(indices)) return false;
    // Going back from a list brings in splats without colours even when it makes them no more.
    if (wasListed || !indices.empty()) scene_->shEye.reset();
    return true;
}

void VulkanRenderer::setPeripheralCulling(float footprint, float radius) {
    config_.peripheralFootprint = footprint;
    config_.peripheralRadius = radius;
}

// Without a scene the scene's fields keep their defaults, and the sort's time and count are filled
// for the CPU sort alone.
RendererStats VulkanRenderer::stats() const {
    RendererStats stats{.queueWaits = context_.queueWaits(),
                        .retiredScenes = static_cast<uint32_t>(retired_.size())};
    if (!scene_) return stats;
    stats.sceneSplats = scene_->facts.count;
    stats.drawnSplats = scene_->active().count;
    stats.sortKeyBits = scene_->facts.keyBits;
    if (scene_->cpuOrder) {
        stats.lastSortMs = scene_->cpuOrder->lastSortMs();
        stats.completedSorts = scene_->cpuOrder->completedSorts();
    }
    return stats;
}

// Records compute passes, so the command buffer must be recording and outside a render pass. The
// counter advances only at the end, so a frame refused for want of a framebuffer uses up no slot.
bool VulkanRenderer::draw(VkCommandBuffer commands, const FrameTarget& target,
                          const FrameParams& params) {
    collectRetired();
    if (targets_.lacksDensityMap(target)) {
        logError(
            "the renderer was set up for a fragment density map, but the frame target has none");
    }
    if (!targets_.framebufferFor(target)) {
        logError("no framebuffer for the frame target");
        return false;
    }

    // With three frames in flight, frame 7 takes slot 1, last used by frame 4. The caller must
    // have waited for that frame, because prepareSlot overwrites the slot's memory and may rewrite
    // its descriptor set.
    const auto slot = static_cast<uint32_t>(frameCounter_ % config_.framesInFlight);
    const RenderRegion region = renderRegion(target);
    const auto timestamp = [&](DrawTimestamp which) {
        // The test covers the whole frame, so a frame without a scene writes none of the
        // timestamps, not even the one after the render pass.
        if (!scene_ || !params.timestamps) return;
        vkCmdWriteTimestamp(commands, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, params.timestamps,
                            params.firstQuery + which);
    };

    if (scene_) {
        prepareSlot(slot, region, params);
        // The frame before may still be using the buffers that this one's passes overwrite.
        VulkanContext::barrier(commands,
                               kIndirectRead | kVertexRead | kComputeWrite | kTransferWrite,
                               kComputeRead | kComputeWrite | kTransferWrite);
        timestamp(kTimestampStart);
        recordProjection(commands, slot, params.eye);
        timestamp(kTimestampProjected);
        // With the CPU sort the order was already chosen in prepareSlot.
        if (!scene_->cpuOrder) gpuSort_.record(commands, scene_->gpuOrder, scene_->active().count);
        timestamp(kTimestampSorted);
        VulkanContext::barrier(commands, kComputeWrite, kIndirectRead | kVertexRead);
    }

    targets_.begin(commands, target, region, params.clearColour);
    if (scene_) recordSplats(commands, slot);
    markers_.drawMarkers(commands, slot, params);
    vkCmdEndRenderPass(commands);
    timestamp(kTimestampDrawn);
    ++frameCounter_;
    return true;
}

/// Writes what the host owns of a frame slot, whose previous frame the GPU has finished.
void VulkanRenderer::prepareSlot(uint32_t slot, const RenderRegion& region,
                                 const FrameParams& params) {
    const FrameUniforms uniforms =
        makeFrameUniforms(config_, scene_->facts, scene_->active(), region, params);
    uniformRing_.store(slot * uniformStride_, uniforms);

    if (scene_->cpuOrder) {
        scene_->cpuOrder->update(uniforms.eye, frameCounter_);
    } else {
        scene_->drawList.upload(slot);
    }
    FrameSlot& frame = scene_->slots[slot];
    // Comes after update(), which may have moved the order to another buffer. Each slot catches up
    // on its own turn: with two slots, a change at frame 6 rewrites slot 0 then and slot 1 at
    // frame 7, since Vulkan forbids changing a set that pending commands use.
    if (const VkBuffer order = scene_->order(); std::exchange(frame.boundOrder, order) != order) {
        writeStorageBuffers(context_, frame.set, gpu::kOrderBinding, {order});
    }
}

void VulkanRenderer::recordProjection(VkCommandBuffer commands, uint32_t slot, Vec3 eye) {
    Scene& scene = *scene_;
    const uint32_t groups = gpu::groupsOf(gpu::kGroupSize, scene.active().count);
    const auto dispatch = [&](const VulkanHandle<VkPipeline>& pipeline, uint32_t groupCount) {
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline.get());
        vkCmdDispatch(commands, groupCount, 1, 1);
    };
    bindSet(commands, VK_PIPELINE_BIND_POINT_COMPUTE, splatPipelineLayout_.get(),
            scene.slots[slot].set);

    // The eye is compared with the place where the colours were computed, not with the previous
    // frame, so slow drift adds up: with a refresh distance of 0.1, two steps of 0.06 the same way
    // trigger the pass on the second.
    const bool coloursHold =
        scene.shEye && distance(eye, *scene.shEye) <= config_.shRefreshDistance;
    if (scene.facts.shBands > 0 && !coloursHold) {
        dispatch(shPipeline_, groups);
        scene.shEye = eye;
    }
    // Clears the count left by the previous frame. The fill is a transfer, which is why the
    // barrier names transfer writes beside the SH pass's compute writes.
    vkCmdFillBuffer(commands, scene.buffers.visibleCount.get(), 0, VK_WHOLE_SIZE, 0);
    VulkanContext::barrier(commands, kComputeWrite | kTransferWrite, kComputeRead | kComputeWrite);

    dispatch(projectPipeline_, groups);
    VulkanContext::barrier(commands, kComputeWrite, kComputeRead);
    // One group is enough to write the arguments. The same buffer holds the sort's dispatch and
    // the splats' draw at different offsets, hence the indirect read in the barrier that follows.
    dispatch(indirectPipeline_, 1);
    VulkanContext::barrier(commands, kComputeWrite, kComputeRead | kIndirectRead);
}

// The CPU never learns how many splats are visible: it records one indirect draw, and the GPU
// reads the counts from the buffer filled in recordProjection.
void VulkanRenderer::recordSplats(VkCommandBuffer commands, uint32_t slot) const {
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, splatPipeline_.get());
    bindSet(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, splatPipelineLayout_.get(),
            scene_->slots[slot].set);
    vkCmdBindIndexBuffer(commands, quadIndices_.get(), 0, VK_INDEX_TYPE_UINT16);
    vkCmdDrawIndexedIndirect(commands, scene_->buffers.indirect.get(), kSplatDrawOffset, 1,
                             sizeof(VkDrawIndexedIndirectCommand));
}

} // namespace mrd
