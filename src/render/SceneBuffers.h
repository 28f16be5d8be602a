#pragma once

#include <string>

#include "render/FrameUniforms.h"
#include "render/VulkanContext.h"

namespace mrd {

/// Scenes up to this size are written straight into host-visible buffers, without a wait.
inline constexpr uint32_t kMaxDirectSplats = 65'536;

/// Where the indirect-arguments pass leaves its two commands.
inline constexpr VkDeviceSize kSortDispatchOffset = 0;
inline constexpr VkDeviceSize kSplatDrawOffset = 16;

/// Checks that the splats can be drawn with this model matrix on a device with these limits.
bool examineScene(const SplatSet& splats, const Mat4& model, const VkPhysicalDeviceLimits& limits,
                  SceneFacts& out, std::string* error);

/// A scene's splats as the shaders read them, and the buffers that a frame's passes exchange.
/// Frames in flight share the latter; a barrier at the start of each keeps them apart.
struct SceneBuffers {
    VulkanBuffer positions;
    VulkanBuffer shapes;
    VulkanBuffer baseColours; ///< this and the next two only with SH
    VulkanBuffer shLabels;
    VulkanBuffer shPalette;
    VulkanBuffer colours; ///< written by the SH pass, or else the base colours
    VulkanBuffer projected;
    VulkanBuffer keys;
    VulkanBuffer visibleCount;
    VulkanBuffer indirect;

    /// `scene` is what examineScene found. A splat with a value that isn't finite is made
    /// invisible.
    bool create(VulkanContext& context, const SplatSet& splats, const SceneFacts& scene,
                std::string* error);
};

} // namespace mrd
