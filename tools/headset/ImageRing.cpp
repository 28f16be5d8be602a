#include "headset/ImageRing.h"

#include "headset/Rules.h"

namespace headset {
namespace {

constexpr VkDeviceSize kBytesPerPixel = 4;
constexpr VkImageLayout kSharedLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;

void transition(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to) {
    const VkImageMemoryBarrier barrier{
        .sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
        .srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT,
        .dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT,
        .oldLayout = from,
        .newLayout = to,
        .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
        .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
        .image = image,
        .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, VK_REMAINING_ARRAY_LAYERS}};
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0, nullptr, 1,
                         &barrier);
}

VkImageUsageFlags imageUsage(XrSwapchainUsageFlags asked) {
    VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    if (asked & XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT) usage |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (asked & XR_SWAPCHAIN_USAGE_SAMPLED_BIT) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    return usage;
}

} // namespace

ImageRing::ImageRing(const Gpu& gpu, const XrSwapchainCreateInfo& info)
    : gpu_(gpu), extent_{info.width, info.height, 1} {
    const VkCommandPoolCreateInfo pool{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
                                       .flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                                       .queueFamilyIndex = gpu.queueFamily};
    requireVulkan(vkCreateCommandPool(gpu.device, &pool, nullptr, pool_.put({gpu.device})));
    for (uint32_t i = 0; i < kCount; ++i) {
        createSlot(slots_[i], info);
        submit(i, [&](VkCommandBuffer commands) {
            transition(commands, image(i), VK_IMAGE_LAYOUT_UNDEFINED, kSharedLayout);
        });
    }
}

ImageRing::~ImageRing() {
    for (const Slot& slot : slots_) {
        const VkFence fence = slot.done.get();
        vkWaitForFences(gpu_.device, 1, &fence, VK_TRUE, UINT64_MAX);
    }
}

void ImageRing::createSlot(Slot& slot, const XrSwapchainCreateInfo& info) {
    const VkDevice device = gpu_.device;
    const bool isMutable = info.usageFlags & XR_SWAPCHAIN_USAGE_MUTABLE_FORMAT_BIT;
    const VkImageCreateInfo image{
        .sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
        .flags = isMutable ? VkImageCreateFlags(VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT) : 0,
        .imageType = VK_IMAGE_TYPE_2D,
        .format = VkFormat(info.format),
        .extent = extent_,
        .mipLevels = 1,
        .arrayLayers = info.arraySize,
        .samples = VK_SAMPLE_COUNT_1_BIT,
        .usage = imageUsage(info.usageFlags)};
    requireVulkan(vkCreateImage(device, &image, nullptr, slot.image.put({device})));
    VkMemoryRequirements needs;
    vkGetImageMemoryRequirements(device, slot.image.get(), &needs);
    slot.memory = allocate(needs, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    requireVulkan(vkBindImageMemory(device, slot.image.get(), slot.memory.get(), 0));

    const VkFenceCreateInfo fence{.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO,
                                  .flags = VK_FENCE_CREATE_SIGNALED_BIT};
    requireVulkan(vkCreateFence(device, &fence, nullptr, slot.done.put({device})));
    const VkCommandBufferAllocateInfo commands{
        .sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
        .commandPool = pool_.get(),
        .commandBufferCount = 1};
    requireVulkan(vkAllocateCommandBuffers(device, &commands, &slot.commands));
}

ImageRing::Memory ImageRing::allocate(const VkMemoryRequirements& needs,
                                      VkMemoryPropertyFlags properties) const {
    VkPhysicalDeviceMemoryProperties offered;
    vkGetPhysicalDeviceMemoryProperties(gpu_.physicalDevice, &offered);
    for (uint32_t type = 0; type < offered.memoryTypeCount; ++type) {
        if (!(needs.memoryTypeBits >> type & 1) ||
            (offered.memoryTypes[type].propertyFlags & properties) != properties) {
            continue;
        }
        const VkMemoryAllocateInfo info{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
                                        .allocationSize = needs.size,
                                        .memoryTypeIndex = type};
        Memory memory;
        requireVulkan(vkAllocateMemory(gpu_.device, &info, nullptr, memory.put({gpu_.device})));
        return memory;
    }
    throw BrokenRule{XR_ERROR_RUNTIME_FAILURE, "the device has no fitting memory"};
}

void ImageRing::submit(uint32_t index, const std::function<void(VkCommandBuffer)>& record) {
    wait(index);
    const Slot& slot = slots_[index];
    const VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    requireVulkan(vkBeginCommandBuffer(slot.commands, &begin));
    record(slot.commands);
    requireVulkan(vkEndCommandBuffer(slot.commands));

    const VkFence fence = slot.done.get();
    const VkSubmitInfo work{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                            .commandBufferCount = 1,
                            .pCommandBuffers = &slot.commands};
    requireVulkan(vkResetFences(gpu_.device, 1, &fence));
    requireVulkan(vkQueueSubmit(gpu_.queue, 1, &work, fence));
}

void ImageRing::release(uint32_t index) {
    submit(index, [&](VkCommandBuffer commands) {
        transition(commands, image(index), kSharedLayout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        transition(commands, image(index), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kSharedLayout);
    });
}

void ImageRing::wait(uint32_t index) {
    const VkFence fence = slots_[index].done.get();
    requireVulkan(vkWaitForFences(gpu_.device, 1, &fence, VK_TRUE, UINT64_MAX));
}

std::string ImageRing::read(uint32_t index, uint32_t layer) {
    const VkDevice device = gpu_.device;
    const VkBufferCreateInfo info{.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
                                  .size = kBytesPerPixel * extent_.width * extent_.height,
                                  .usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT};
    mrd::Owned<VkBuffer, Destroy<vkDestroyBuffer>> buffer;
    requireVulkan(vkCreateBuffer(device, &info, nullptr, buffer.put({device})));
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(device, buffer.get(), &needs);
    const Memory memory =
        allocate(needs, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    requireVulkan(vkBindBufferMemory(device, buffer.get(), memory.get(), 0));

    submit(index, [&](VkCommandBuffer commands) {
        const VkImageLayout source = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        const VkBufferImageCopy copy{.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, layer, 1},
                                     .imageExtent = extent_};
        const VkMemoryBarrier toHost{.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER,
                                     .srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT,
                                     .dstAccessMask = VK_ACCESS_HOST_READ_BIT};
        transition(commands, image(index), kSharedLayout, source);
        vkCmdCopyImageToBuffer(commands, image(index), source, buffer.get(), 1, &copy);
        transition(commands, image(index), source, kSharedLayout);
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                             0, 1, &toHost, 0, nullptr, 0, nullptr);
    });
    wait(index);

    void* bytes = nullptr;
    requireVulkan(vkMapMemory(device, memory.get(), 0, VK_WHOLE_SIZE, 0, &bytes));
    return std::string(static_cast<const char*>(bytes), info.size);
}

} // namespace headset
