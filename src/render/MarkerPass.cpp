/*
 * Draws each marker as a blended quad that faces the viewer, one instance a marker. drawMarkers
 * computes the quads on the CPU and writes them to its frame slot's part of a host-visible buffer,
 * then records a single instanced draw. The caller must have begun a compatible render pass and
 * set the viewport and scissor, and the GPU must be done with that slot's previous frame, whose
 * instances are overwritten.
 */
#include "render/MarkerPass.h"

#include <algorithm>

#include "base/Text.h"
#include "render/Descriptors.h"
#include "render/FrameUniforms.h"
#include "render/GraphicsPipeline.h"
#include "render/ShaderConstants.h"
#include "render/Spirv.h"

namespace mrd {
namespace {

constexpr float kQuadRadii = 1.25f; // Leaves room for the emphasis ring.
constexpr float kMinLength = 1e-4f;

/// The attributes of shaders/Marker.vert.
struct MarkerInstance {
    // The alignment gives each member 16 bytes, matching the four-float attributes that the
    // pipeline reads with a stride of 80.
    alignas(16) Vec3 centre;
    alignas(16) Vec3 right;
    alignas(16) Vec3 up;
    alignas(16) std::array<float, 4> colour;
    std::array<float, 4> style;
};
constexpr uint32_t kAttributes = 5;
// Room for a frame's markers behind kLeadInInstances entries, which drawMarkers counts in its draw
// but doesn't fill: marker i is instance kLeadInInstances + i.
constexpr VkDeviceSize kSlotBytes = (gpu::kLeadInInstances + kMaxMarkers) * sizeof(MarkerInstance);
static_assert(sizeof(MarkerInstance) == 80);

/// Upright and turned to the point between the eyes, so that both see the same quad.
MarkerInstance billboard(const Marker& marker, Vec3 eye) {
    // Falls back to a fixed direction when the eye is at the marker, where the difference has no
    // direction.
    const Vec3 toEye = normalizeOr(eye - marker.position, -kForward, kMinLength);
    // With the eye straight above or below, the cross product vanishes and kRight stands in.
    const Vec3 right = normalizeOr(cross(kUp, toEye), kRight, kMinLength);
    // A radius of 0.08 gives axes 0.1 long; zero or a negative one gives a tiny quad, not a
    // degenerate one.
    const float size = std::max(marker.radius, kMinLength) * kQuadRadii;
    return {.centre = marker.position,
            .right = right * size,
            .up = cross(toEye, right) * size,
            .colour = marker.colour,
            .style = {std::clamp(marker.emphasis, 0.0f, 1.0f), 0, kQuadRadii, 0}};
}

} // namespace

bool MarkerPass::create(const VulkanContext& context, VkRenderPass renderPass,
                        const RendererConfig& config, std::string* error) {
    views_ = config.views;
    if (!context.createBuffer(config.framesInFlight * kSlotBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                              Memory::HostVisible, ring_, error)) {
        return false;
    }
    if (!createPipelineLayout(context, VK_NULL_HANDLE,
                              {VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(std::array<Mat4, 2>)},
                              pipelineLayout_)) {
        return fail(error, "marker pipeline layout");
    }
    return createGraphicsPipeline(context,
                                  {.name = "marker pipeline",
                                   .vertexShader = spirv::kMarkerVert,
                                   .fragmentShader = spirv::kMarkerFrag,
                                   .layout = pipelineLayout_.get(),
                                   .renderPass = renderPass,
                                   .input = {kAttributes, sizeof(MarkerInstance)},
                                   .blend = Blend::PremultipliedOver},
                                  pipeline_, error);
}

void MarkerPass::drawMarkers(VkCommandBuffer commands, uint32_t slot, const FrameParams& params) {
    const auto count = static_cast<uint32_t>(std::min<size_t>(params.markers.size(), kMaxMarkers));
    if (count == 0) return;

    const VkDeviceSize offset = slot * kSlotBytes;
    for (uint32_t i = 0; i < count; ++i) {
        ring_.store(offset + (gpu::kLeadInInstances + i) * sizeof(MarkerInstance),
                    billboard(params.markers[i], params.eye));
    }
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.get());
    pushConstants(commands, pipelineLayout_.get(), VK_SHADER_STAGE_VERTEX_BIT,
                  worldToClip(params, views_));
    bindVertices(commands, ring_, offset);
    vkCmdDraw(commands, kQuadVertices, gpu::kLeadInInstances + count, 0, 0);
}

} // namespace mrd
