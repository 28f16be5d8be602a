#pragma once

#include <span>
#include <string>
#include <vector>

#include "render/VulkanContext.h"

namespace mrd {

/// The splats to draw, with a copy for the GPU in each frame slot. A slot's copy is renewed only
/// when that slot is next drawn, since a frame in flight may be reading it until then.
class DrawList {
public:
    bool create(const VulkanContext& context, uint32_t sceneSplats, uint32_t framesInFlight,
                std::string* error);

    /// False, with nothing changed, for an index outside the scene or a list longer than the scene.
    /// Before create, only the empty list fits.
    bool set(std::span<const uint32_t> indices);

    /// 0 when there is no list.
    uint32_t size() const { return static_cast<uint32_t>(indices_.size()); }

    void upload(uint32_t slot);
    VkBuffer buffer(uint32_t slot) const { return copies_[slot].buffer.get(); }

private:
    struct Copy {
        VulkanBuffer buffer;
        bool stale = false;
    };

    uint32_t sceneSplats_ = 0;
    std::vector<uint32_t> indices_;
    std::vector<Copy> copies_;
};

} // namespace mrd
