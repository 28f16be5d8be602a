/*
 * Hands the newest finished depth order to the GPU through one host-visible buffer per frame in
 * flight. Each update requests a sort, takes a finished one if there is any, and writes it to a
 * buffer that no pending frame reads.
 */
#include "render/CpuOrder.h"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace mrd {

bool CpuOrder::create(const VulkanContext& context, std::span<const float> positions,
                      uint32_t framesInFlight, std::string* error) {
    // Three floats make a position, so 12 floats give the order 0, 1, 2, 3.
    newest_.resize(positions.size() / 3);
    std::iota(newest_.begin(), newest_.end(), 0u);
    buffers_.resize(framesInFlight);
    for (OrderBuffer& order : buffers_) {
        if (!context.createBuffer(newest_.size() * sizeof(uint32_t),
                                  VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, Memory::HostVisible,
                                  order.buffer, error)) {
            return false;
        }
    }
    // The others are written before they become current.
    buffers_[current_].buffer.write(0, std::span(newest_));
    worker_.emplace(std::vector(positions.begin(), positions.end()));
    return true;
}

void CpuOrder::update(Vec3 eye, uint64_t frame) {
    worker_->request(eye);
    if (worker_->takeResult(newest_, lastSortMs_)) {
        // The other frames in flight hold one buffer each at most, which leaves one.
        const auto idle = std::ranges::find_if(
            buffers_, [&](const OrderBuffer& order) { return order.freeFromFrame <= frame; });
        assert(idle != buffers_.end());
        idle->buffer.write(0, std::span(newest_));
        current_ = idle - buffers_.begin();
    }
    // With three buffers, one read by frame 10 is free again from frame 13.
    buffers_[current_].freeFromFrame = frame + buffers_.size();
}

} // namespace mrd
