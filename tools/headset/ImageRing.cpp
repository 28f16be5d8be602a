#include "headset/ImageRing.h"

#include <cassert>
#include <cstring>
#include <utility>

#include "headset/Rules.h"

namespace headset {
namespace {

constexpr VkDeviceSize kBytesPerPixel = 4;
constexpr uint8_t kSpoilt = 0xA5;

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

// The headset reads the images by copying, as a compositor has its own use of them.
VkImageUsageFlags imageUsage(XrSwapchainUsageFlags asked) {
    constexpr std::pair<XrSwapchainUsageFlags, VkImageUsageFlags> kUses[] = {
        {XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT},
        {XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
         VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT},
        {XR_SWAPCHAIN_USAGE_UNORDERED_ACCESS_BIT, VK_IMAGE_USAGE_STORAGE_BIT},
        {XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT, VK_IMAGE_USAGE_TRANSFER_DST_BIT},
        {XR_SWAPCHAIN_USAGE_SAMPLED_BIT, VK_IMAGE_USAGE_SAMPLED_BIT},
    };
    VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    for (const auto& [xr, vulkan] : kUses) {
        if (asked & xr) usage |= vulkan;
    }
    return usage;
}

// What OpenXR promises for an acquired image.
VkImageLayout sharedLayout(XrSwapchainUsageFlags asked) {
    return asked & XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT
               ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL
               : VK_IMAGE_LAYOUT_GENERAL;
}

} // namespace

ImageRing::ImageRing(const Gpu& gpu, const XrSwapchainCreateInfo& info, uint32_t count,
                     const std::vector<VkFormat>& viewFormats)
    : gpu_(gpu),
      extent_{info.width, info.height, 1},
      sharedLayout_(sharedLayout(info.usageFlags)),
      layers_(info.arraySize),
      slots_(count) {
    const VkDevice device = gpu.device;
    const VkCommandPoolCreateInfo pool{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
                                       .flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                                       .queueFamilyIndex = gpu.queueFamily};
    requireVulkan(vkCreateCommandPool(device, &pool, nullptr, pool_.put({device})));
    for (uint32_t i = 0; i < count; ++i) {
        createSlot(slots_[i], info, viewFormats);
        submit(i, [&](VkCommandBuffer commands) {
            transition(commands, image(i), VK_IMAGE_LAYOUT_UNDEFINED, sharedLayout_);
        });
    }

    const VkBufferCreateInfo taken{.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
                                   .size = layerBytes() * layers_,
                                   .usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT};
    requireVulkan(vkCreateBuffer(device, &taken, nullptr, taken_.put({device})));
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(device, taken_.get(), &needs);
    takenMemory_ =
        allocate(needs, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    requireVulkan(vkBindBufferMemory(device, taken_.get(), takenMemory_.get(), 0));
    void* mapped = nullptr;
    requireVulkan(vkMapMemory(device, takenMemory_.get(), 0, VK_WHOLE_SIZE, 0, &mapped));
    takenBytes_ = static_cast<const char*>(mapped);
}

ImageRing::~ImageRing() {
    for (const Slot& slot : slots_) {
        const VkFence fence = slot.done.get();
        vkWaitForFences(gpu_.device, 1, &fence, VK_TRUE, UINT64_MAX);
    }
}

void ImageRing::createSlot(Slot& slot, const XrSwapchainCreateInfo& info,
                           const std::vector<VkFormat>& viewFormats) {
    const VkDevice device = gpu_.device;
    const bool isMutable = info.usageFlags & XR_SWAPCHAIN_USAGE_MUTABLE_FORMAT_BIT;
    const VkImageFormatListCreateInfo formats{
        .sType = VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO,
        .viewFormatCount = uint32_t(viewFormats.size()),
        .pViewFormats = viewFormats.data()};
    const VkImageCreateInfo image{
        .sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
        .pNext = isMutable && !viewFormats.empty() ? &formats : nullptr,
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
    constexpr VkMemoryPropertyFlags kShared = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT |
                                              VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                              VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    if (std::optional<Memory> shared = tryAllocate(needs, kShared)) {
        slot.memory = std::move(*shared);
        requireVulkan(vkMapMemory(device, slot.memory.get(), 0, VK_WHOLE_SIZE, 0, &slot.mapped));
    } else {
        slot.memory = allocate(needs, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    }
    slot.size = needs.size;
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
    if (std::optional<Memory> memory = tryAllocate(needs, properties)) return std::move(*memory);
    throw BrokenRule{XR_ERROR_RUNTIME_FAILURE, "the device has no fitting memory"};
}

std::optional<ImageRing::Memory> ImageRing::tryAllocate(const VkMemoryRequirements& needs,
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
    return std::nullopt;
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
    // A compositor reads the image through the queue, after what the application submitted
    // before the release; so this copy shows an image whose drawing is submitted too late.
    submit(index, [&](VkCommandBuffer commands) {
        const VkImageLayout source = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        // The copy of the image released before wrote the same buffer.
        const VkMemoryBarrier afterEarlierCopies{.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER,
                                                 .srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT,
                                                 .dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT};
        const VkMemoryBarrier toHost{.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER,
                                     .srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT,
                                     .dstAccessMask = VK_ACCESS_HOST_READ_BIT};
        const VkBufferImageCopy copy{.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, layers_},
                                     .imageExtent = extent_};
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &afterEarlierCopies, 0, nullptr,
                             0, nullptr);
        transition(commands, image(index), sharedLayout_, source);
        vkCmdCopyImageToBuffer(commands, image(index), source, taken_.get(), 1, &copy);
        transition(commands, image(index), source, sharedLayout_);
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                             0, 1, &toHost, 0, nullptr, 0, nullptr);
    });
    takenFrom_ = index;
}

void ImageRing::spoil(uint32_t index) {
    const Slot& slot = slots_[index];
    if (slot.mapped) std::memset(slot.mapped, kSpoilt, slot.size);
}

void ImageRing::wait(uint32_t index) {
    const VkFence fence = slots_[index].done.get();
    requireVulkan(vkWaitForFences(gpu_.device, 1, &fence, VK_TRUE, UINT64_MAX));
}

VkDeviceSize ImageRing::layerBytes() const {
    return kBytesPerPixel * extent_.width * extent_.height;
}

std::string ImageRing::readReleased(uint32_t layer) {
    assert(takenFrom_ && layer < layers_);
    wait(*takenFrom_);
    return std::string(takenBytes_ + layer * layerBytes(), layerBytes());
}

std::vector<std::pair<const void*, uint64_t>> ImageRing::hostMemory() const {
    std::vector<std::pair<const void*, uint64_t>> ranges;
    for (const Slot& slot : slots_) {
        if (slot.mapped) ranges.emplace_back(slot.mapped, slot.size);
    }
    ranges.emplace_back(takenBytes_, layerBytes() * layers_);
    return ranges;
}

} // namespace headset
