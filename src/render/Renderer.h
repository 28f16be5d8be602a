#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/Mat4.h"
#include "splat/SplatSet.h"

// What the application and the renderers exchange. Everything here belongs to the frame thread.
namespace mrd {

/// Lent to the renderers, which never destroy what it names.
struct VulkanDevice {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE; ///< with multiview enabled
    uint32_t queueFamily = 0;         ///< graphics and compute
    VkQueue queue = VK_NULL_HANDLE;
};

enum class SortMode : uint32_t { Gpu = 0, Cpu = 1 };

struct RendererConfig {
    VkFormat colourFormat = VK_FORMAT_R8G8B8A8_UNORM;
    uint32_t views = 2; ///< 1 draws one layer; anything else layers 0 and 1 with multiview
    SortMode sortMode = SortMode::Gpu;
    float alphaCutoff = 1.0f / 255;   ///< a splat this faint or fainter is skipped
    float minSplatPixels = 2.0f;      ///< so is one smaller than this,
    float minFootprint = 3.0f;        ///< and one whose opacity times area is below this,
    float peripheralFootprint = 0.0f; ///< plus up to this much towards the edge of the view,
    float peripheralRadius = 0.3f;    ///< from this far out, in normalised device units
    bool squaredDepthKeys = true;     ///< sort by distance from the eye, not along the view axis
    float shRefreshDistance = 0.05f;  ///< metres the eye moves before SH colours are redone
    uint32_t framesInFlight = 3;      ///< 0 counts as 1
    bool densityMap = false;          ///< every target brings a fragment density map
};

/// One eye image to draw into. Its previous content is discarded.
struct FrameTarget {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE; ///< a two-layer array view when two views are drawn
    uint32_t width = 0;
    uint32_t height = 0;
    VkImageLayout finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    VkImageView densityMap = VK_NULL_HANDLE;
    uint32_t regionWidth = 0; ///< of the centred region that is drawn; 0 for all of the image
    uint32_t regionHeight = 0;
};

struct RenderRegion {
    uint32_t x = 0, y = 0, width = 0, height = 0;

    constexpr bool operator==(const RenderRegion&) const = default;
};

/// The part of a target that the splat renderer draws.
constexpr RenderRegion renderRegion(const FrameTarget& target) {
    const auto fit = [](uint32_t part, uint32_t all) { return part && part < all ? part : all; };
    const uint32_t width = fit(target.regionWidth, target.width);
    const uint32_t height = fit(target.regionHeight, target.height);
    return {(target.width - width) / 2, (target.height - height) / 2, width, height};
}

constexpr bool isSrgbFormat(VkFormat format) {
    return format == VK_FORMAT_R8G8B8A8_SRGB || format == VK_FORMAT_B8G8R8A8_SRGB ||
           format == VK_FORMAT_A8B8G8R8_SRGB_PACK32;
}

/// A hotspot or portal, drawn over the splats as a disc that faces the eye.
struct Marker {
    Vec3 position;
    float radius = 0;              ///< metres
    std::array<float, 4> colour{}; ///< RGBA, not premultiplied
    float emphasis = 0;            ///< 0 to 1: brightens the disc and draws a ring around it
};

inline constexpr uint32_t kMaxMarkers = 128;

/// The queries that a draw with a scene writes, counted from FrameParams::firstQuery.
enum DrawTimestamp : uint32_t {
    kTimestampStart,
    kTimestampProjected,
    kTimestampSorted,
    kTimestampDrawn,
    kDrawTimestamps
};

struct EyeMatrices {
    Mat4 view;
    Mat4 projection;
};

struct FrameParams {
    std::array<EyeMatrices, 2> eyes; ///< left and right; one view uses the first alone
    Vec3 eye;                        ///< the world position midway between them
    std::array<float, 4> clearColour{0, 0, 0, 1};
    VkQueryPool timestamps = VK_NULL_HANDLE; ///< optional; the caller resets the queries
    uint32_t firstQuery = 0;
    std::span<const Marker> markers; ///< the first kMaxMarkers are drawn
};

struct RendererStats {
    uint32_t sceneSplats = 0;
    uint32_t drawnSplats = 0;    ///< handed to the projection pass, before any culling
    uint32_t sortKeyBits = 0;    ///< of the GPU sort
    double lastSortMs = 0;       ///< of the CPU sort
    uint64_t completedSorts = 0; ///< by the CPU, since the scene was set
    uint64_t queueWaits = 0;     ///< times the renderer waited for an idle queue
    uint32_t retiredScenes = 0;  ///< replaced, but perhaps still read by frames in flight
};

/// Draws a Gaussian-splat scene. Destroying it waits for the queue.
class Renderer {
public:
    virtual ~Renderer() = default;

    /// Replaces the scene and resets the splat limit and the draw list; a failure leaves no scene.
    /// `model` takes the splats into the world. Nothing of `splats` is referred to afterwards.
    /// Every draw recorded so far must have been submitted.
    virtual bool setScene(const SplatSet& splats, const Mat4& model, std::string* error) = 0;

    virtual bool hasScene() const = 0;

    /// Records one frame, outside a render pass: the clear, the splats, then the markers. The GPU
    /// must have finished the draw recorded `framesInFlight` draws ago. False, with the reason
    /// logged and nothing recorded, when the target can't be used.
    virtual bool draw(VkCommandBuffer commands, const FrameTarget& target,
                      const FrameParams& params) = 0;

    /// Waits for the queue and forgets every target drawn into, whose views may then be destroyed.
    virtual void dropTargets() = 0;

    virtual void setAlphaCutoff(float cutoff) = 0;

    /// Draws only the first `n` splats; 0 draws all. No effect with the CPU sort or a draw list.
    virtual void setSplatLimit(uint32_t n) = 0;

    /// Draws only the listed splats; an empty list removes the restriction. False, with nothing
    /// changed, with the CPU sort, for an index outside the scene or a list longer than the scene.
    virtual bool setDrawList(std::span<const uint32_t> indices) = 0;

    virtual void setPeripheralCulling(float footprint, float radius) = 0;

    virtual RendererStats stats() const = 0;
};

/// Null, with the reason in `error`, when the device can't run the renderer.
std::unique_ptr<Renderer> createVulkanRenderer(const VulkanDevice& device,
                                               const RendererConfig& config, std::string* error);

} // namespace mrd
