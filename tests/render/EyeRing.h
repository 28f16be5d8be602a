#pragma once

#include <array>
#include <functional>
#include <vector>

#include "render/VulkanContext.h"

namespace mrd::test {

/// Two eyes 64 mm apart with 45 degrees to every side, looking down -Z unless turned.
FrameParams eyesAt(Vec3 head, float yaw = 0);

/// What a frame left in an eye image.
struct Picture {
    using Pixel = std::array<uint8_t, 4>;

    uint32_t size = 0;
    std::vector<Pixel> pixels; ///< eye after eye, row after row

    Pixel at(uint32_t x, uint32_t y, uint32_t eye = 0) const {
        return pixels[(eye * size + y) * size + x];
    }
    /// The pixel in which an eye of `params` sees a world point.
    Pixel at(const FrameParams& params, Vec3 point, uint32_t eye = 0) const;

    /// The largest difference in any channel.
    int differenceFrom(const Picture& other) const;
};

/// Stands for the viewer's frame loop: square eye images, and a ring of frames in flight. Frames
/// are held back from the GPU as long as the ring allows, so whatever a renderer overwrites or
/// frees too early shows every time, and not only when a race is lost.
class EyeRing {
public:
    using Draw = std::function<bool(VkCommandBuffer, const FrameTarget&)>;

    struct Shape {
        uint32_t size = 64;
        VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
        uint32_t layers = 2;
        uint32_t framesInFlight = 3;
    };

    EyeRing(const VulkanDevice& device, const Shape& shape);
    ~EyeRing();

    /// Records a frame and returns its number. `draw` must leave the image an attachment.
    size_t record(const Draw& draw);

    /// Records a frame that is never submitted.
    void rehearse(const Draw& draw);

    /// Hands the recorded frames to the GPU without waiting for them.
    void submit();

    /// Waits for a frame, and for those before it.
    Picture picture(size_t frame);

    Picture shoot(const Draw& draw) { return picture(record(draw)); }

private:
    struct Slot {
        VulkanImage image;
        VulkanBuffer readback;
        VulkanHandle<VkFence> fence;
        VkCommandBuffer commands = VK_NULL_HANDLE;
    };

    Slot& slotOf(size_t frame) { return slots_[frame % slots_.size()]; }
    void submitUpTo(size_t end);
    void finishUpTo(size_t end);

    Shape shape_;
    VkQueue queue_;
    VulkanContext context_;
    VulkanHandle<VkCommandPool> pool_;
    std::vector<Slot> slots_;
    size_t recorded_ = 0;
    size_t submitted_ = 0;
    std::vector<Picture> finished_;
};

} // namespace mrd::test
