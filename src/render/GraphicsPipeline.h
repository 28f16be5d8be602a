#pragma once

#include <string>

#include "render/VulkanContext.h"

namespace mrd {

/// For shaders that make their corners with quadCorner of shaders/Geometry.glsl.
inline constexpr uint32_t kQuadVertices = 6;

enum class DepthUse { None, Test, TestAndWrite };
enum class Blend { Replace, PremultipliedOver };

/// One vertex buffer of tightly packed attributes, all of one format, at locations from 0.
struct VertexInput {
    uint32_t attributes = 0;
    uint32_t stride = 0;
    VkFormat format = VK_FORMAT_R32G32B32A32_SFLOAT;
    VkVertexInputRate rate = VK_VERTEX_INPUT_RATE_INSTANCE;
};

/// What differs between the renderers' pipelines. All draw unculled triangle lists with one sample
/// into one colour attachment, under a dynamic viewport and scissor.
struct GraphicsPipelineShape {
    const char* name = ""; ///< a failed pipeline's error is this, ": " and the name of the result
    ShaderCode vertexShader;
    ShaderCode fragmentShader;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE; ///< null, for one that couldn't be made, fails
    VertexInput input;
    DepthUse depth = DepthUse::None;
    Blend blend = Blend::Replace;
};

bool createGraphicsPipeline(const VulkanContext& context, const GraphicsPipelineShape& shape,
                            VulkanHandle<VkPipeline>& out, std::string* error);

inline void bindVertices(VkCommandBuffer commands, const VulkanBuffer& vertices,
                         VkDeviceSize offset) {
    const VkBuffer buffer = vertices.get();
    vkCmdBindVertexBuffers(commands, 0, 1, &buffer, &offset);
}

} // namespace mrd
