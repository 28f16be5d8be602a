/*
 * Builds a graphics pipeline from a short description of its shape. The state that doesn't vary is
 * held in constants: triangle lists, one sample, no culling, and a dynamic viewport and scissor.
 * Small functions turn the shape's blend, depth and vertex input into Vulkan structures.
 * createGraphicsPipeline makes the shader modules, passes them to the local createPipeline and
 * turns a failure into a message with the shape's name.
 */
#include "render/GraphicsPipeline.h"

#include <iterator>
#include <vector>

#include "base/Text.h"

namespace mrd {
namespace {

constexpr VkPipelineInputAssemblyStateCreateInfo kTriangles{
    .sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO,
    .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST};
// Only the counts are given, because both are dynamic. Commands that draw with the pipeline must
// set a viewport and a scissor first.
constexpr VkPipelineViewportStateCreateInfo kOneViewport{
    .sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO,
    .viewportCount = 1,
    .scissorCount = 1};
// With culling off, both sides of a triangle are drawn and the winding of its vertices doesn't
// matter.
constexpr VkPipelineRasterizationStateCreateInfo kFilled{
    .sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO,
    .polygonMode = VK_POLYGON_MODE_FILL,
    .cullMode = VK_CULL_MODE_NONE,
    .frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE,
    .lineWidth = 1};
constexpr VkPipelineMultisampleStateCreateInfo kOneSample{
    .sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO,
    .rasterizationSamples = VK_SAMPLE_COUNT_1_BIT};
constexpr VkDynamicState kDynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
constexpr VkPipelineDynamicStateCreateInfo kDynamic{
    .sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO,
    .dynamicStateCount = std::size(kDynamicStates),
    .pDynamicStates = kDynamicStates};

// Source colors must already be multiplied by their alpha: 0.3 with alpha 0.5 over 0.8 gives 0.3 +
// 0.8 * 0.5 = 0.7. Any other blend mode turns blending off, so the factors are ignored and the
// source replaces the target.
VkPipelineColorBlendAttachmentState blendState(Blend blend) {
    return {.blendEnable = blend == Blend::PremultipliedOver,
            .srcColorBlendFactor = VK_BLEND_FACTOR_ONE,
            .dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
            .colorBlendOp = VK_BLEND_OP_ADD,
            .srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE,
            .dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
            .alphaBlendOp = VK_BLEND_OP_ADD,
            .colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                              VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT};
}

// A fragment at the same depth as the stored one passes. A use other than None and TestAndWrite
// tests against the depth but leaves it as it was.
VkPipelineDepthStencilStateCreateInfo depthState(DepthUse depth) {
    return {.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO,
            .depthTestEnable = depth != DepthUse::None,
            .depthWriteEnable = depth == DepthUse::TestAndWrite,
            .depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL};
}

// All attributes share one format and split the stride evenly: a stride of 32 with four attributes
// gives offsets 0, 8, 16 and 24. With no attributes the loop doesn't run, so nothing is divided by
// zero.
std::vector<VkVertexInputAttributeDescription> attributesOf(const VertexInput& input) {
    std::vector<VkVertexInputAttributeDescription> attributes;
    for (uint32_t location = 0; location < input.attributes; ++location) {
        attributes.push_back({.location = location,
                              .format = input.format,
                              .offset = location * input.stride / input.attributes});
    }
    return attributes;
}

VkResult createPipeline(VkDevice device, const GraphicsPipelineShape& shape, VkShaderModule vertex,
                        VkShaderModule fragment, VulkanHandle<VkPipeline>& out) {
    // A missing render pass is turned into a result code here, so the caller reports it like a
    // failure of Vulkan itself.
    if (!shape.renderPass) return VK_ERROR_INITIALIZATION_FAILED;

    const VkPipelineShaderStageCreateInfo stages[] = {
        VulkanContext::shaderStage(VK_SHADER_STAGE_VERTEX_BIT, vertex),
        VulkanContext::shaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, fragment)};
    const VkVertexInputBindingDescription binding{0, shape.input.stride, shape.input.rate};
    // The create info at the end holds pointers to this vector and the structures around it, so
    // they are named locals that live until the call returns.
    const auto attributes = attributesOf(shape.input);
    const VkPipelineVertexInputStateCreateInfo input{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO,
        .vertexBindingDescriptionCount = attributes.empty() ? 0u : 1u,
        .pVertexBindingDescriptions = &binding,
        .vertexAttributeDescriptionCount = shape.input.attributes,
        .pVertexAttributeDescriptions = attributes.data()};
    const auto depth = depthState(shape.depth);
    const auto attachment = blendState(shape.blend);
    const VkPipelineColorBlendStateCreateInfo blend{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO,
        .attachmentCount = 1,
        .pAttachments = &attachment};

    // The subpass isn't set and is therefore 0, the first of the render pass. The pipeline can be
    // used only with render passes compatible with this one.
    const VkGraphicsPipelineCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO,
        .stageCount = std::size(stages),
        .pStages = stages,
        .pVertexInputState = &input,
        .pInputAssemblyState = &kTriangles,
        .pViewportState = &kOneViewport,
        .pRasterizationState = &kFilled,
        .pMultisampleState = &kOneSample,
        .pDepthStencilState = &depth,
        .pColorBlendState = &blend,
        .pDynamicState = &kDynamic,
        .layout = shape.layout,
        .renderPass = shape.renderPass};
    return vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, out.put({device}));
}

} // namespace

bool createGraphicsPipeline(const VulkanContext& context, const GraphicsPipelineShape& shape,
                            VulkanHandle<VkPipeline>& out, std::string* error) {
    // Vulkan needs the modules only while the pipeline is being created, so they can be locals
    // that go when this returns. `error` is passed on to their creation, which is why the early
    // returns add no message.
    const auto vertex = context.createShaderModule(shape.vertexShader, error);
    if (!vertex) return false;
    const auto fragment = context.createShaderModule(shape.fragmentShader, error);
    if (!fragment) return false;
    const VkResult result =
        createPipeline(context.device(), shape, vertex.get(), fragment.get(), out);
    return result == VK_SUCCESS ||
           fail(error, format("%s: %s", shape.name, VulkanContext::resultName(result)));
}

} // namespace mrd
