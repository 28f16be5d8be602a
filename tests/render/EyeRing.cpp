/*
 * Renders test frames into off-screen images and copies their pixels to the CPU. A frame is
 * recorded, then submitted, then finished; recorded_, submitted_ and finished_.size() count how
 * many have got that far. Frame n uses slot n modulo the ring's length, so a slot must be finished
 * before it is recorded again. Submission is put off until submit() or picture() asks for it or
 * the ring is full. Finished pictures are copies and outlast the reuse of their slot.
 */
#include "render/EyeRing.h"

#include <algorithm>
#include <cstdlib>

#include "render/HeadlessGpu.h"

namespace mrd::test {

FrameParams eyesAt(Vec3 head, float yaw) {
    constexpr float kHalfView = kPi / 4;
    const Quat turn = axisAngle(kUp, yaw);
    FrameParams params{.eye = head};
    for (float side = -0.032f; EyeMatrices & eye : params.eyes) {
        eye.view = viewFromPose(turn, head + rotate(turn, kRight) * side);
        eye.projection =
            projectionFromFov(-kHalfView, kHalfView, kHalfView, -kHalfView, 0.05f, 1e3f);
        side = -side;
    }
    return params;
}

// A half view of 45 degrees has a tangent of 1, so x / -z runs from -1 to 1 across the image; z is
// negative in front of the eye. With size 64, a point seen at (0.5, 0, -1) lands in column 32 *
// 1.5 = 48 and row 32. The result isn't clamped, so the point must lie in front and within the
// view.
Picture::Pixel Picture::at(const FrameParams& params, Vec3 point, uint32_t eye) const {
    const Vec3 seen = transformPoint(params.eyes[eye].view, point);
    const float half = static_cast<float>(size) / 2;
    return at(static_cast<uint32_t>(half * (1 - seen.x / seen.z)),
              static_cast<uint32_t>(half * (1 + seen.y / seen.z)), eye);
}

int Picture::differenceFrom(const Picture& other) const {
    require(pixels.size() == other.pixels.size(), "the pictures differ in size");
    int largest = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        for (size_t channel = 0; channel < sizeof(Pixel); ++channel) {
            largest = std::max(largest, std::abs(pixels[i][channel] - other.pixels[i][channel]));
        }
    }
    return largest;
}

EyeRing::EyeRing(const VulkanDevice& device, const Shape& shape)
    : shape_(shape), queue_(device.queue), slots_(shape.framesInFlight) {
    // The reset flag lets vkBeginCommandBuffer start a used command buffer over, which rehearse()
    // relies on when a slot comes round again.
    require(context_.init(device, nullptr) &&
                context_.create(pool_, {.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT}),
            "no command pool");
    const ImageShape image{
        .width = shape.size,
        .height = shape.size,
        .layers = shape.layers,
        .format = shape.format,
        .usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT};
    const VkCommandBufferAllocateInfo commands{
        .sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
        .commandPool = pool_.get(),
        .commandBufferCount = 1};
    for (Slot& slot : slots_) {
        require(
            context_.createImage(image, slot.image, nullptr) &&
                context_.createBuffer(
                    sizeof(Picture::Pixel) * shape.size * shape.size * shape.layers,
                    VK_BUFFER_USAGE_TRANSFER_DST_BIT, Memory::HostVisible, slot.readback,
                    nullptr) &&
                context_.create(slot.fence, {}) &&
                vkAllocateCommandBuffers(device.device, &commands, &slot.commands) == VK_SUCCESS,
            "no frame slot");
    }
}

EyeRing::~EyeRing() {
    // Members are destroyed after this body, when no submitted frame may still use the slots'
    // images, buffers and fences. Frames that were recorded but not submitted are dropped.
    context_.waitForQueue();
}

size_t EyeRing::record(const Draw& draw) {
    rehearse(draw);
    // rehearse() leaves recorded_ as it is, so without this increment the next frame would begin
    // the same slot again and replace these commands.
    return recorded_++;
}

void EyeRing::rehearse(const Draw& draw) {
    // With 3 slots and recorded_ at 3, this finishes frame 0, whose slot frame 3 takes over. A
    // command buffer must not be begun again while the GPU may still run it.
    if (recorded_ >= slots_.size()) finishUpTo(recorded_ - slots_.size() + 1);
    const Slot& slot = slotOf(recorded_);
    const VkImage image = slot.image.image.get();

    const VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    require(vkBeginCommandBuffer(slot.commands, &begin) == VK_SUCCESS, "vkBeginCommandBuffer");
    if (draw(slot.commands, {image, slot.image.view.get(), shape_.size, shape_.size})) {
        VulkanContext::imageBarrier(slot.commands, image, kImageAttachment, kImageTransferSource);
        const VkBufferImageCopy all{
            .imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, shape_.layers},
            .imageExtent = {shape_.size, shape_.size, 1}};
        vkCmdCopyImageToBuffer(slot.commands, image, kImageTransferSource.layout,
                               slot.readback.get(), 1, &all);
        // Waiting for the fence doesn't by itself make the copied bytes visible to the host; this
        // barrier does.
        VulkanContext::barrier(slot.commands, kTransferWrite,
                               {VK_PIPELINE_STAGE_HOST_BIT, VK_ACCESS_HOST_READ_BIT});
    }
    require(vkEndCommandBuffer(slot.commands) == VK_SUCCESS, "vkEndCommandBuffer");
}

void EyeRing::submit() {
    submitUpTo(recorded_);
}

void EyeRing::submitUpTo(size_t end) {
    for (; submitted_ < end; ++submitted_) {
        const Slot& slot = slotOf(submitted_);
        const VkSubmitInfo info{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                                .commandBufferCount = 1,
                                .pCommandBuffers = &slot.commands};
        require(vkQueueSubmit(queue_, 1, &info, slot.fence.get()) == VK_SUCCESS, "vkQueueSubmit");
    }
}

void EyeRing::finishUpTo(size_t end) {
    // Submitting comes first, since the wait below has no practical timeout and would hang on a
    // fence that no submission signals.
    submitUpTo(end);
    while (finished_.size() < end) {
        const Slot& slot = slotOf(finished_.size());
        const VkFence fence = slot.fence.get();
        // The reset leaves the fence unsignalled for the slot's next submission, as vkQueueSubmit
        // demands.
        require(vkWaitForFences(context_.device(), 1, &fence, VK_TRUE, UINT64_MAX) == VK_SUCCESS &&
                    vkResetFences(context_.device(), 1, &fence) == VK_SUCCESS,
                "the frame's fence");
        Picture picture{.size = shape_.size};
        picture.pixels.resize(slot.readback.size / sizeof(Picture::Pixel));
        std::memcpy(picture.pixels.data(), slot.readback.mapped, slot.readback.size);
        finished_.push_back(std::move(picture));
    }
}

Picture EyeRing::picture(size_t frame) {
    finishUpTo(frame + 1);
    return finished_[frame];
}

} // namespace mrd::test
