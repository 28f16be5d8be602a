// Linux only. Where this library is preloaded, these stand in front of the Vulkan loader's
// functions, so that the driver can make the application's Vulkan calls fail too.

#include <dlfcn.h>

// Vulkan's declarations decide whether the definitions below are exported.
#pragma GCC visibility push(default)
#include <vulkan/vulkan.h>
#pragma GCC visibility pop

#include "headset/Runtime.h"

namespace headset {
namespace {

// RTLD_NEXT starts the search behind this library. A plain lookup could find the function defined
// below under the same name, which would then call itself without end.
template <class Function>
Function* loaders(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// Tells the runtime of a call by name and returns the error code it should fail with, or nothing
// if it should go through. Calls from inside the runtime are passed over, except for the creation
// of the instance and the device.
std::optional<int32_t> faultOf(std::string_view name) {
    // Of the runtime's own calls, two are made on the application's behalf.
    if (Runtime::isInside) {
        const bool forApplication = name == "vkCreateInstance" || name == "vkCreateDevice";
        return forApplication ? runtime().enter(std::string(name), 0) : std::nullopt;
    }
    // Only calls from outside the runtime get here and take the lock. It is released on return, so
    // the real Vulkan call that follows is not made under it.
    const std::scoped_lock lock(runtime().mutex);
    return runtime().enter(std::string(name), 0);
}

// With a fault the real function isn't called at all, so the output parameters stay as the caller
// left them. A fault of -2, for example, reaches the application as VK_ERROR_OUT_OF_DEVICE_MEMORY.
template <class Function, class... Arguments>
VkResult call(const char* name, Arguments... arguments) {
    if (const auto fault = faultOf(name)) return VkResult(*fault);
    return loaders<Function>(name)(arguments...);
}

using Allocator = const VkAllocationCallbacks*;

} // namespace
} // namespace headset

using headset::Allocator;

// Uses the name twice: decltype takes the function's type from Vulkan's header, and # turns it
// into the text for dlsym and for the fault. The macros below paste their names together first, so
// HEADSET_CREATE(Buffer) arrives here as vkCreateBuffer.
#define HEADSET_CALL(name, ...) headset::call<decltype(name)>(#name, __VA_ARGS__)

#define HEADSET_CREATE(Kind)                                                   \
    VkResult vkCreate##Kind(VkDevice device, const Vk##Kind##CreateInfo* info, \
                            Allocator allocator, Vk##Kind* made) {             \
        return HEADSET_CALL(vkCreate##Kind, device, info, allocator, made);    \
    }

// Pipelines are created in batches and through a cache, so they don't fit HEADSET_CREATE. A fault
// fails the whole batch.
#define HEADSET_CREATE_PIPELINES(Kind)                                                         \
    VkResult vkCreate##Kind##Pipelines(VkDevice device, VkPipelineCache cache, uint32_t count, \
                                       const Vk##Kind##PipelineCreateInfo* infos,              \
                                       Allocator allocator, VkPipeline* made) {                \
        return HEADSET_CALL(vkCreate##Kind##Pipelines, device, cache, count, infos, allocator, \
                            made);                                                             \
    }

// The function's name takes a plural s but the info type doesn't: CommandBuffer gives
// vkAllocateCommandBuffers with VkCommandBufferAllocateInfo.
#define HEADSET_ALLOCATE(Kind)                                                        \
    VkResult vkAllocate##Kind##s(VkDevice device, const Vk##Kind##AllocateInfo* info, \
                                 Vk##Kind* made) {                                    \
        return HEADSET_CALL(vkAllocate##Kind##s, device, info, made);                 \
    }

#define HEADSET_BIND(Kind)                                                                 \
    VkResult vkBind##Kind##Memory(VkDevice device, Vk##Kind object, VkDeviceMemory memory, \
                                  VkDeviceSize offset) {                                   \
        return HEADSET_CALL(vkBind##Kind##Memory, device, object, memory, offset);         \
    }

extern "C" {

// These have to be inside extern "C": the dynamic linker matches plain names, and a mangled one
// would never stand in front of the loader's.
HEADSET_CREATE(Buffer)
HEADSET_CREATE(CommandPool)
HEADSET_CREATE(DescriptorPool)
HEADSET_CREATE(DescriptorSetLayout)
HEADSET_CREATE(Fence)
HEADSET_CREATE(Framebuffer)
HEADSET_CREATE(Image)
HEADSET_CREATE(ImageView)
HEADSET_CREATE(PipelineLayout)
HEADSET_CREATE(QueryPool)
HEADSET_CREATE(RenderPass)
HEADSET_CREATE(Sampler)
HEADSET_CREATE(ShaderModule)
HEADSET_CREATE_PIPELINES(Compute)
HEADSET_CREATE_PIPELINES(Graphics)
HEADSET_ALLOCATE(CommandBuffer)
HEADSET_ALLOCATE(DescriptorSet)
HEADSET_BIND(Buffer)
HEADSET_BIND(Image)

VkResult vkAllocateMemory(VkDevice device, const VkMemoryAllocateInfo* info, Allocator allocator,
                          VkDeviceMemory* made) {
    return HEADSET_CALL(vkAllocateMemory, device, info, allocator, made);
}

VkResult vkMapMemory(VkDevice device, VkDeviceMemory memory, VkDeviceSize offset, VkDeviceSize size,
                     VkMemoryMapFlags flags, void** bytes) {
    return HEADSET_CALL(vkMapMemory, device, memory, offset, size, flags, bytes);
}

// With a fault nothing reaches the queue, so the fence isn't signalled by this call.
VkResult vkQueueSubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* work, VkFence fence) {
    return HEADSET_CALL(vkQueueSubmit, queue, count, work, fence);
}

VkResult vkCreateDevice(VkPhysicalDevice gpu, const VkDeviceCreateInfo* info, Allocator allocator,
                        VkDevice* made) {
    return HEADSET_CALL(vkCreateDevice, gpu, info, allocator, made);
}

// The validation layer reports what is left in an instance, but not an instance that is left.
VkResult vkCreateInstance(const VkInstanceCreateInfo* info, Allocator allocator, VkInstance* made) {
    const VkResult result = HEADSET_CALL(vkCreateInstance, info, allocator, made);
    // Only an instance that really exists is reported, so that each report can be paired with one
    // from vkDestroyInstance.
    if (result == VK_SUCCESS) headset::runtime().report("vulkan-instance");
    return result;
}

void vkDestroyInstance(VkInstance instance, Allocator allocator) {
    // Vulkan allows destroying a null handle, which does nothing and so must not count as an
    // instance gone.
    if (instance) headset::runtime().report("vulkan-instance-destroyed");
    headset::loaders<decltype(vkDestroyInstance)>("vkDestroyInstance")(instance, allocator);
}

} // extern "C"
