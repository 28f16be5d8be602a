/*
 * Holds thumbnails in one square texture of equal cells and keeps its smaller mip levels in step
 * with them. create makes the image and sampler and clears the levels; setTiles stages the new
 * pixels, copies them into level 0 and has recordMipChain derive the rest. Both record into a
 * one-shot command buffer and leave the image in the sampled layout, which is also where setTiles
 * expects to find it, so create must have succeeded first.
 */
#include "render/HomeAtlas.h"

#include <map>
#include <vector>

#include "base/Text.h"
#include "render/ShaderConstants.h"

namespace mrd {
namespace {

// The assertion below fixes the grid at 8 by 8 tiles for 64 slots, so a side is 8 * 256 = 2048
// pixels.
constexpr uint32_t kSide = gpu::kAtlasTiles * kHomeTileSize;
// Level 4 is 2048 >> 4 = 128 pixels wide and a tile there 16. Tiles start at multiples of 256, so
// each halving averages pixels of one tile and never blends neighbours.
constexpr uint32_t kLevels = 5;
static_assert(gpu::kAtlasTiles * gpu::kAtlasTiles == kHomeTileSlots);

constexpr VkImageSubresourceLayers levelLayers(uint32_t level) {
    return {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
}

constexpr VkImageSubresourceRange levelRange(uint32_t first, uint32_t count = 1) {
    return {VK_IMAGE_ASPECT_COLOR_BIT, first, count, 0, 1};
}

constexpr VkOffset3D levelEnd(uint32_t level) {
    const auto side = static_cast<int32_t>(kSide >> level);
    return {side, side, 1};
}

// Slots run along rows from the top left: slot 10 is column 2, row 1, so it lands at x 512, y 256.
// The row length and image height left at zero mean tightly packed pixels.
VkBufferImageCopy tileCopy(VkDeviceSize from, uint32_t slot) {
    return {.bufferOffset = from,
            .imageSubresource = levelLayers(0),
            .imageOffset = {static_cast<int32_t>(slot % gpu::kAtlasTiles * kHomeTileSize),
                            static_cast<int32_t>(slot / gpu::kAtlasTiles * kHomeTileSize), 0},
            .imageExtent = {kHomeTileSize, kHomeTileSize, 1}};
}

} // namespace

bool HomeAtlas::create(VulkanContext& context, std::string* error) {
    const ImageShape shape{.width = kSide,
                           .height = kSide,
                           .levels = kLevels,
                           .usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT};
    if (!context.createImage(shape, image_, error, {.view = "atlas view"})) return false;
    if (!context.createSampler(VK_FILTER_LINEAR, kLevels, sampler_)) return fail(error, "sampler");

    const VkCommandBuffer commands = context.beginOneShot(error);
    if (!commands) return false;
    const VkImage image = image_.image.get();
    const VkClearColorValue transparent{};
    VulkanContext::imageBarrier(commands, image, kImageUndefined, kImageTransferTarget);
    vkCmdClearColorImage(commands, image, kImageTransferTarget.layout, &transparent, 1,
                         &kWholeColourImage);
    VulkanContext::imageBarrier(commands, image, kImageTransferTarget, kImageSampled);
    return context.endOneShot(commands, error);
}

bool HomeAtlas::setTiles(VulkanContext& context, std::span<const HomeTile> tiles,
                         std::string* error) {
    // One a slot, since the regions of a copy must not overlap.
    std::map<uint32_t, std::span<const uint8_t>> newest;
    for (const HomeTile& tile : tiles) {
        if (tile.index < kHomeTileSlots && tile.pixels.size() == kHomeTileBytes) {
            newest[tile.index] = tile.pixels;
        }
    }
    if (newest.empty()) return true;

    VulkanBuffer staging;
    if (!context.createBuffer(newest.size() * kHomeTileBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                              Memory::HostVisible, staging, error)) {
        return false;
    }
    std::vector<VkBufferImageCopy> copies;
    for (const auto& [slot, pixels] : newest) {
        // The size is read before the push, so the first tile goes to byte 0, the second to
        // 262144, and the buffer is filled exactly.
        copies.push_back(tileCopy(copies.size() * kHomeTileBytes, slot));
        staging.write(copies.back().bufferOffset, pixels);
    }

    const VkCommandBuffer commands = context.beginOneShot(error);
    if (!commands) return false;
    // On the one queue, this also waits for the frames in flight that sample the atlas.
    VulkanContext::imageBarrier(commands, image_.image.get(), kImageSampled, kImageTransferTarget);
    vkCmdCopyBufferToImage(commands, staging.get(), image_.image.get(), kImageTransferTarget.layout,
                           static_cast<uint32_t>(copies.size()), copies.data());
    recordMipChain(commands);
    return context.endOneShot(commands, error);
}

/// Takes every level from being a transfer's target to being sampled.
void HomeAtlas::recordMipChain(VkCommandBuffer commands) const {
    const VkImage image = image_.image.get();
    // Each level is made from the next larger one, which has to be a transfer source by then.
    // Whole levels are redone, even when one tile changed.
    for (uint32_t level = 1; level < kLevels; ++level) {
        VulkanContext::imageBarrier(commands, image, kImageTransferTarget, kImageTransferSource,
                                    levelRange(level - 1));
        const VkImageBlit halving{.srcSubresource = levelLayers(level - 1),
                                  .srcOffsets = {{}, levelEnd(level - 1)},
                                  .dstSubresource = levelLayers(level),
                                  .dstOffsets = {{}, levelEnd(level)}};
        vkCmdBlitImage(commands, image, kImageTransferSource.layout, image,
                       kImageTransferTarget.layout, 1, &halving, VK_FILTER_LINEAR);
    }
    // The loop leaves levels 0 to 3 as sources, but nothing was read from level 4, which is still
    // a target. Each group needs a barrier from its own layout.
    VulkanContext::imageBarrier(commands, image, kImageTransferSource, kImageSampled,
                                levelRange(0, kLevels - 1));
    VulkanContext::imageBarrier(commands, image, kImageTransferTarget, kImageSampled,
                                levelRange(kLevels - 1));
}

} // namespace mrd
