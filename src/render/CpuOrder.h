#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/SortWorker.h"
#include "render/VulkanContext.h"

namespace mrd {

/// Carries the orders of a SortWorker to the GPU without writing a buffer that a frame in flight
/// reads. Until the first sort is done, splats are drawn in their own order.
class CpuOrder {
public:
    /// Throws when there is no memory or no thread for the worker.
    bool create(const VulkanContext& context, std::span<const float> positions,
                uint32_t framesInFlight, std::string* error);

    /// Asks for an order from `eye` and makes the newest finished one current for frame `frame`.
    void update(Vec3 eye, uint64_t frame);

    VkBuffer current() const { return buffers_[current_].buffer.get(); }
    double lastSortMs() const { return lastSortMs_; }
    uint64_t completedSorts() const { return worker_->completedSorts(); }

    /// Ends the sorting and keeps the buffers, for a scene that is drawn no more.
    void stop() { worker_.reset(); }

private:
    struct OrderBuffer {
        VulkanBuffer buffer;
        uint64_t freeFromFrame = 0;
    };

    std::vector<OrderBuffer> buffers_; ///< as many as frames in flight
    size_t current_ = 0;
    std::vector<uint32_t> newest_;
    double lastSortMs_ = 0;
    std::optional<SortWorker> worker_;
};

} // namespace mrd
