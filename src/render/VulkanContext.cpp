/*
 * Wraps raw Vulkan calls into the steps renderers need: picking memory, making buffers, images,
 * samplers and compute pipelines, recording barriers, and running short command buffers to
 * completion. The create functions build into a local object and move it out at the end, so an
 * early return releases the half-made parts through their handles. Uploads go through a mapped
 * staging buffer, one chunk at a time: fill, record, submit, wait. The one-shot commands share one
 * pool and one fence, so a second one must not be ended while the first is still being waited for.
 */
#include "render/VulkanContext.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/Text.h"

namespace mrd {
namespace {

constexpr VkDeviceSize kEmptyBufferBytes = 4; // Vulkan has no empty buffers.
// A floor for devices that report a smaller offset alignment; 16 bytes is also the alignment of a
// vec4 or a matrix column in a std140 block.
constexpr VkDeviceSize kMinUniformAlignment = 16;
// Coherence matters as much as visibility: VulkanBuffer::write is a bare memcpy, and without
// coherent memory each write would need a flush before the GPU could see it.
constexpr VkMemoryPropertyFlags kMappable =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kDeviceLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags kLazy = VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;

} // namespace

// The device is stored first because both create calls reach it through device(). The pool is tied
// to the device's queue family, so its command buffers may go only to a queue of that family, as
// endOneShot does with device_.queue.
bool VulkanContext::init(const VulkanDevice& device, std::string* error) {
    device_ = device;
    vkGetPhysicalDeviceProperties(device.physicalDevice, &properties_);
    vkGetPhysicalDeviceMemoryProperties(device.physicalDevice, &memoryProperties_);
    return create(commandPool_,
                  {.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT |
                            VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                   .queueFamilyIndex = device.queueFamily},
                  error) &&
           create(fence_, {}, error);
}

// Anything but VK_SUCCESS counts as a failure here, including the positive status codes such as
// VK_NOT_READY and VK_TIMEOUT, so this does not suit calls for which those are ordinary answers.
bool VulkanContext::vkCheck(VkResult result, const char* call, std::string* error) {
    return result == VK_SUCCESS ||
           fail(error, format("%s: %s (%d)", call, resultName(result), static_cast<int>(result)));
}

const char* VulkanContext::resultName(VkResult result) {
    switch (result) {
        case VK_SUCCESS: return "VK_SUCCESS";
        case VK_NOT_READY: return "VK_NOT_READY";
        case VK_TIMEOUT: return "VK_TIMEOUT";
        case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
        case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
        case VK_ERROR_MEMORY_MAP_FAILED: return "VK_ERROR_MEMORY_MAP_FAILED";
        case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
        case VK_ERROR_TOO_MANY_OBJECTS: return "VK_ERROR_TOO_MANY_OBJECTS";
        // Codes without a case share this text; vkCheck adds the number, which still tells them
        // apart.
        default: return "VkResult error";
    }
}

// The order of `wanted` outranks the order of the types. With allowedTypes 0b1010 and the wishes
// lazy, then device-local, type 3 wins if it is lazy, even though type 1 is device-local and comes
// earlier. The result is empty only when no bit of allowedTypes names an existing type.
std::optional<uint32_t> VulkanContext::memoryType(
    uint32_t allowedTypes, std::initializer_list<VkMemoryPropertyFlags> wanted) const {
    const auto firstWith = [&](VkMemoryPropertyFlags flags) -> std::optional<uint32_t> {
        for (uint32_t type = 0; type < memoryProperties_.memoryTypeCount; ++type) {
            const VkMemoryPropertyFlags has = memoryProperties_.memoryTypes[type].propertyFlags;
            // The shift binds tighter than the mask: for allowedTypes 6, type 0 gives 0 and is
            // skipped, while types 1 and 2 give 1. Comparing with `flags` demands all of the
            // flags, not just one of them.
            if ((allowedTypes >> type & 1) && (has & flags) == flags) return type;
        }
        return std::nullopt;
    };
    for (const VkMemoryPropertyFlags flags : wanted) {
        if (const auto type = firstWith(flags)) return type;
    }
    // With no flags asked for, the second test holds for every type, so an unmet preference alone
    // is not an error.
    return firstWith(0);
}

// `out` is emptied before the new buffer is made, so the GPU must be done with whatever it held.
// The old and the new allocation need not fit in memory together.
bool VulkanContext::createBuffer(VkDeviceSize size, VkBufferUsageFlags usage, Memory memory,
                                 VulkanBuffer& out, std::string* error) const {
    out = {};
    VulkanBuffer made{.size = size ? size : kEmptyBufferBytes};
    if (!create(made.buffer, {.size = made.size, .usage = usage}, error)) return false;

    // The driver may ask for more bytes than the buffer has, so the allocation takes needs.size,
    // while made.size stays the limit that writes are checked against.
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(device(), made.get(), &needs);
    const bool hostVisible = memory == Memory::HostVisible;
    const auto type = memoryType(needs.memoryTypeBits, {hostVisible ? kMappable : kDeviceLocal});
    if (!type) return fail(error, "no memory type for buffer");
    if (!create(made.memory, {.allocationSize = needs.size, .memoryTypeIndex = *type}, error) ||
        !vkCheck(vkBindBufferMemory(device(), made.get(), made.memory.get(), 0),
                 "vkBindBufferMemory", error)) {
        return false;
    }

    // The mapping lasts until the memory is freed, which unmaps it implicitly. For device-local
    // buffers `mapped` stays null, and VulkanBuffer::write asserts on that.
    if (hostVisible) {
        void* mapped = nullptr;
        if (!vkCheck(vkMapMemory(device(), made.memory.get(), 0, VK_WHOLE_SIZE, 0, &mapped),
                     "vkMapMemory", error)) {
            return false;
        }
        made.mapped = static_cast<std::byte*>(mapped);
    }
    out = std::move(made);
    return true;
}

bool VulkanContext::createImage(const ImageShape& shape, VulkanImage& out, std::string* error,
                                const ImageErrors& texts) const {
    out = {};
    VulkanImage made;
    // The steps here run without an error string, because the texts reported are the short ones
    // from `texts`, without a result code. The initial layout is left at zero, which is
    // VK_IMAGE_LAYOUT_UNDEFINED.
    if (!create(made.image, {.imageType = VK_IMAGE_TYPE_2D,
                             .format = shape.format,
                             .extent = {shape.width, shape.height, 1},
                             .mipLevels = shape.levels,
                             .arrayLayers = shape.layers,
                             .samples = VK_SAMPLE_COUNT_1_BIT,
                             .tiling = VK_IMAGE_TILING_OPTIMAL,
                             .usage = shape.usage})) {
        return fail(error, "vkCreateImage");
    }

    VkMemoryRequirements needs;
    vkGetImageMemoryRequirements(device(), made.image.get(), &needs);
    const bool transient = shape.usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT;
    // A transient attachment tries lazily allocated memory and falls back to device-local. For
    // other images both entries are device-local, and the second search merely repeats the first.
    const auto type =
        memoryType(needs.memoryTypeBits, {transient ? kLazy : kDeviceLocal, kDeviceLocal});
    if (!type) return fail(error, texts.noMemoryType);
    if (!create(made.memory, {.allocationSize = needs.size, .memoryTypeIndex = *type}) ||
        vkBindImageMemory(device(), made.image.get(), made.memory.get(), 0) != VK_SUCCESS) {
        return fail(error, texts.memory);
    }

    // The usage decides the aspect, not the format: a depth attachment gets a view of its depth
    // alone, even if its format has stencil bits too.
    const VkImageAspectFlags aspect = shape.usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                                          ? VK_IMAGE_ASPECT_DEPTH_BIT
                                          : VK_IMAGE_ASPECT_COLOR_BIT;
    if (!create(made.view,
                {.image = made.image.get(),
                 .viewType = shape.layers > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D,
                 .format = shape.format,
                 .subresourceRange = {aspect, 0, shape.levels, 0, shape.layers}})) {
        return fail(error, texts.view);
    }
    out = std::move(made);
    return true;
}

// Rounds up to a multiple of the alignment: 320 bytes at an alignment of 256 give 575 / 256 * 256
// = 512, and at 64 they stay 320. Dynamic offsets must be such multiples.
VkDeviceSize VulkanContext::uniformStride(VkDeviceSize size) const {
    const VkDeviceSize alignment =
        std::max(kMinUniformAlignment, properties_.limits.minUniformBufferOffsetAlignment);
    return (size + alignment - 1) / alignment * alignment;
}

VkCommandBuffer VulkanContext::beginOneShot(std::string* error) {
    const VkCommandBufferAllocateInfo allocation{
        .sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
        .commandPool = commandPool_.get(),
        .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
        .commandBufferCount = 1};
    VkCommandBuffer commands = VK_NULL_HANDLE;
    if (!vkCheck(vkAllocateCommandBuffers(device(), &allocation, &commands),
                 "vkAllocateCommandBuffers", error)) {
        return VK_NULL_HANDLE;
    }
    const VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                         .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
    if (!vkCheck(vkBeginCommandBuffer(commands, &begin), "vkBeginCommandBuffer", error)) {
        // The caller gets null and has nothing to hand to endOneShot, so the buffer has to be
        // freed here.
        vkFreeCommandBuffers(device(), commandPool_.get(), 1, &commands);
        return VK_NULL_HANDLE;
    }
    return commands;
}

// The steps run in order and stop at the first failure, whose text is the one reported. The fence
// is still signalled from the previous use, so it must be reset before the submission; otherwise
// the wait would return at once.
bool VulkanContext::endOneShot(VkCommandBuffer commands, std::string* error) {
    const VkFence fence = fence_.get();
    const VkSubmitInfo submit{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                              .commandBufferCount = 1,
                              .pCommandBuffers = &commands};
    const bool done =
        vkCheck(vkEndCommandBuffer(commands), "vkEndCommandBuffer", error) &&
        vkCheck(vkResetFences(device(), 1, &fence), "vkResetFences", error) &&
        vkCheck(vkQueueSubmit(device_.queue, 1, &submit, fence), "vkQueueSubmit", error) &&
        vkCheck(vkWaitForFences(device(), 1, &fence, VK_TRUE, UINT64_MAX), "vkWaitForFences",
                error);
    // Comes after the wait because Vulkan forbids freeing a command buffer that is still pending.
    vkFreeCommandBuffers(device(), commandPool_.get(), 1, &commands);
    return done;
}

// Wraps the span in a Fill that copies from the matching place in it. The staging buffer can be
// local, since the other overload waits for each copy before it returns.
bool VulkanContext::upload(const VulkanBuffer& destination, VkDeviceSize offset,
                           std::span<const std::byte> data, std::string* error) {
    const auto copy = [&](VkDeviceSize from, std::span<std::byte> bytes) {
        std::memcpy(bytes.data(), &data[from], bytes.size());
    };
    VulkanBuffer staging;
    return upload(destination, offset, data.size(), copy, staging, error);
}

// An upload of 150 MiB has a step of 64 MiB and runs as chunks of 64, 64 and 22 MiB at 0, 64 and
// 128 MiB. The range must fit in the destination, which is only asserted. After a failure the
// earlier chunks have already been written.
bool VulkanContext::upload(const VulkanBuffer& destination, VkDeviceSize offset, VkDeviceSize size,
                           const Fill& fill, VulkanBuffer& staging, std::string* error) {
    assert(offset + size <= destination.size);
    if (size == 0) return true;
    const VkDeviceSize step = std::min(size, kMaxStagingBytes);
    // An existing staging buffer is kept if it holds one step. A smaller one is replaced, which is
    // allowed because no copy from it is pending between uploads.
    if (staging.size < step && !createBuffer(step, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                             Memory::HostVisible, staging, error)) {
        return false;
    }
    for (VkDeviceSize done = 0; done < size; done += step) {
        // The source offset stays 0: each chunk starts at the front of the staging buffer and
        // overwrites the last one. That is why endOneShot has to finish before the next fill.
        const VkBufferCopy chunk{.dstOffset = offset + done, .size = std::min(size - done, step)};
        fill(done, {staging.mapped, chunk.size});
        const VkCommandBuffer commands = beginOneShot(error);
        if (!commands) return false;
        vkCmdCopyBuffer(commands, staging.get(), destination.get(), 1, &chunk);
        // The fence tells the host that the copy is done, but shows its bytes to nobody.
        barrier(commands, kTransferWrite,
                {VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_MEMORY_READ_BIT});
        if (!endOneShot(commands, error)) return false;
    }
    return true;
}

void VulkanContext::waitForQueue() {
    // A lost device is the frame loop's to notice; its work is over either way.
    if (device_.queue) vkQueueWaitIdle(device_.queue);
    // Counts the calls, including those that found no queue to wait for.
    ++queueWaits_;
}

// `levels` must be at least 1, since 0 would wrap around in the subtraction. Five levels give a
// maxLod of 4, the index of the smallest one.
bool VulkanContext::createSampler(VkFilter filter, uint32_t levels,
                                  VulkanHandle<VkSampler>& out) const {
    return create(out, {.magFilter = filter,
                        .minFilter = filter,
                        .mipmapMode = filter == VK_FILTER_LINEAR ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                 : VK_SAMPLER_MIPMAP_MODE_NEAREST,
                        .addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
                        .addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
                        .addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
                        .maxLod = static_cast<float>(levels - 1)});
}

// Every shader must name its entry point "main". The record refers to the module without owning
// it, so the module must live until the pipeline is made.
VkPipelineShaderStageCreateInfo VulkanContext::shaderStage(VkShaderStageFlagBits stage,
                                                           VkShaderModule shader) {
    return {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
            .stage = stage,
            .module = shader,
            .pName = "main"};
}

VulkanHandle<VkShaderModule> VulkanContext::createShaderModule(ShaderCode code,
                                                               std::string* error) const {
    VulkanHandle<VkShaderModule> shader;
    // The size is in bytes although the span counts 32-bit words: 100 words make 400. The result
    // can be ignored because a failed create leaves `shader` empty.
    create(shader, {.codeSize = code.size_bytes(), .pCode = code.data()}, error);
    return shader;
}

// The shader module goes when this returns, which Vulkan permits once the pipeline exists. The
// call is checked by hand because VulkanKind has no create call for pipelines.
bool VulkanContext::createComputePipeline(VkPipelineLayout layout, ShaderCode code,
                                          VulkanHandle<VkPipeline>& out, std::string* error,
                                          const char* name) const {
    const auto shader = createShaderModule(code, error);
    if (!shader) return false;
    const VkComputePipelineCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO,
        .stage = shaderStage(VK_SHADER_STAGE_COMPUTE_BIT, shader.get()),
        .layout = layout};
    const VkResult result =
        vkCreateComputePipelines(device(), VK_NULL_HANDLE, 1, &info, nullptr, out.put({device()}));
    return result == VK_SUCCESS || fail(error, format("%s: %s", name, resultName(result)));
}

// Names no buffer or image, so it covers all memory touched by the given accesses. It changes no
// image layout; that takes imageBarrier.
void VulkanContext::barrier(VkCommandBuffer commands, Access before, Access after) {
    const VkMemoryBarrier memory{.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER,
                                 .srcAccessMask = before.access,
                                 .dstAccessMask = after.access};
    vkCmdPipelineBarrier(commands, before.stages, after.stages, 0, 1, &memory, 0, nullptr, 0,
                         nullptr);
}

// Ownership stays with the same queue family. Passing kImageUndefined as `before` lets the driver
// discard the old contents, so it suits only images about to be wholly overwritten or cleared.
void VulkanContext::imageBarrier(VkCommandBuffer commands, VkImage image, ImageState before,
                                 ImageState after, const VkImageSubresourceRange& range) {
    const VkImageMemoryBarrier transition{.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
                                          .srcAccessMask = before.use.access,
                                          .dstAccessMask = after.use.access,
                                          .oldLayout = before.layout,
                                          .newLayout = after.layout,
                                          .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                          .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                          .image = image,
                                          .subresourceRange = range};
    vkCmdPipelineBarrier(commands, before.use.stages, after.use.stages, 0, 0, nullptr, 0, nullptr,
                         1, &transition);
}

} // namespace mrd
