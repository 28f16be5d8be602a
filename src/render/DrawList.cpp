/*
 * Keeps the list of splats to draw on the CPU and copies it to a frame slot's buffer when upload
 * finds that slot stale. Buffers are sized for the whole scene, so a new list never needs a new
 * buffer.
 */
#include "render/DrawList.h"

#include <algorithm>
#include <utility>

namespace mrd {

bool DrawList::create(const VulkanContext& context, uint32_t sceneSplats, uint32_t framesInFlight,
                      std::string* error) {
    sceneSplats_ = sceneSplats;
    copies_.resize(framesInFlight);
    return std::ranges::all_of(copies_, [&](Copy& copy) {
        return context.createBuffer(VkDeviceSize{sceneSplats} * sizeof(uint32_t),
                                    VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, Memory::HostVisible,
                                    copy.buffer, error);
    });
}

bool DrawList::set(std::span<const uint32_t> indices) {
    if (indices.size() > sceneSplats_) return false;
    // The maximum of an empty range is undefined, hence the first test.
    if (!indices.empty() && std::ranges::max(indices) >= sceneSplats_) return false;
    indices_.assign(indices.begin(), indices.end());
    for (Copy& copy : copies_) {
        // An empty list also cancels an upload still pending.
        copy.stale = !indices.empty();
    }
    return true;
}

void DrawList::upload(uint32_t slot) {
    Copy& copy = copies_[slot];
    if (std::exchange(copy.stale, false)) copy.buffer.write(0, std::span(indices_));
}

} // namespace mrd
