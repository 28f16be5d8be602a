#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "render/Renderer.h"

namespace mrd {

inline constexpr uint32_t kHomeTileSize = 256; ///< pixels along each side of a thumbnail
inline constexpr size_t kHomeTileBytes = size_t{kHomeTileSize} * kHomeTileSize * 4;
inline constexpr uint32_t kHomeTileSlots = 64;
inline constexpr uint32_t kMaxHomeInstances = 512;

/// A card or a particle, laid out as the shaders read it.
struct HomeInstance {
    static constexpr float kNoTile = -1;
    static constexpr float kCard = 0;
    static constexpr float kParticle = 1;

    Vec3 position;
    float size = 0;       ///< radius in metres
    float tile = kNoTile; ///< a card's atlas slot; without one it shows a placeholder
    float highlight = 0;  ///< 0 to 1: the hover ring around a card
    float opacity = 1;
    float kind = kCard;
};
static_assert(sizeof(HomeInstance) == 32 && offsetof(HomeInstance, tile) == 16);

struct HomeParams {
    float time = 0;           ///< seconds; moves the ground rings and the emblem's surface
    Vec3 centre{0, 1.3f, -2}; ///< of the carousel, where the emblem floats
    float emblemRadius = 0.44f;
    float spin = 0; ///< of the emblem about +Y, radians
    float floorY = 0;
    std::vector<HomeInstance> instances; ///< far to near; the first kMaxHomeInstances are drawn
};

struct HomeTile {
    uint32_t index = 0;          ///< atlas slot, below kHomeTileSlots
    std::vector<uint8_t> pixels; ///< kHomeTileBytes of RGBA8, top row first
};

/// Draws the home space: sky, ground, emblem, cards and particles. Destroying it waits for the
/// queue. Frame thread only.
class HomeRenderer {
public:
    virtual ~HomeRenderer() = default;

    /// Stores thumbnails in the atlas and waits for the GPU to have them. A tile with a bad slot or
    /// size is skipped; of two for one slot the later holds.
    virtual bool setTiles(std::span<const HomeTile> tiles, std::string* error) = 0;

    /// Records the whole target, whatever its region, using only the eye matrices of `frame`. As
    /// with Renderer::draw, false means that nothing was recorded.
    virtual bool draw(VkCommandBuffer commands, const FrameTarget& target, const FrameParams& frame,
                      const HomeParams& home) = 0;

    /// Waits for the queue and forgets every target drawn into, whose views may then be destroyed.
    virtual void dropTargets() = 0;
};

/// The settings mean what they do in RendererConfig. Null, with the reason in `error`, on failure.
std::unique_ptr<HomeRenderer> createVulkanHome(const VulkanDevice& device, VkFormat colourFormat,
                                               uint32_t views, uint32_t framesInFlight,
                                               bool densityMap, std::string* error);

} // namespace mrd
