// XR_KHR_vulkan_enable2: the application's Vulkan instance and device are made through these.

#include "headset/Functions.h"
#include "headset/Process.h"

namespace headset {
namespace {

XrResult xrGetVulkanGraphicsRequirements2KHR(XrInstance instance, XrSystemId system,
                                             XrGraphicsRequirementsVulkanKHR* requirements) {
    requireSystem(system);
    given(requirements, XR_TYPE_GRAPHICS_REQUIREMENTS_VULKAN2_KHR);
    requirements->minApiVersionSupported = XR_MAKE_VERSION(1, 0, 0);
    requirements->maxApiVersionSupported = XR_MAKE_VERSION(1, 3, 0);
    live<Instance>(instance).requirementsRead = true;
    return XR_SUCCESS;
}

template <class Info>
const Info& givenCreateInfo(XrInstance instance, const Info* info, XrStructureType type) {
    live<Instance>(instance);
    requireSystem(given(info, type).systemId);
    require(info->pfnGetInstanceProcAddr && info->vulkanCreateInfo, XR_ERROR_VALIDATION_FAILURE,
            "the Vulkan loader's function or the Vulkan create info is missing");
    return *info;
}

XrResult xrCreateVulkanInstanceKHR(XrInstance instance,
                                   const XrVulkanInstanceCreateInfoKHR* createInfo,
                                   VkInstance* made, VkResult* result) {
    const auto& info =
        givenCreateInfo(instance, createInfo, XR_TYPE_VULKAN_INSTANCE_CREATE_INFO_KHR);
    given(result) = vkCreateInstance(info.vulkanCreateInfo, info.vulkanAllocator, &given(made));
    pinLibraries();
    return XR_SUCCESS;
}

XrResult xrGetVulkanGraphicsDevice2KHR(XrInstance instance,
                                       const XrVulkanGraphicsDeviceGetInfoKHR* info,
                                       VkPhysicalDevice* physicalDevice) {
    requireSystem(given(info, XR_TYPE_VULKAN_GRAPHICS_DEVICE_GET_INFO_KHR).systemId);
    uint32_t count = 0;
    requireVulkan(vkEnumeratePhysicalDevices(info->vulkanInstance, &count, nullptr));
    std::vector<VkPhysicalDevice> devices(count);
    requireVulkan(vkEnumeratePhysicalDevices(info->vulkanInstance, &count, devices.data()));
    require(count > 0, XR_ERROR_RUNTIME_FAILURE, "Vulkan has no device");
    given(physicalDevice) = live<Instance>(instance).physicalDevice = devices.front();
    return XR_SUCCESS;
}

XrResult xrCreateVulkanDeviceKHR(XrInstance instance, const XrVulkanDeviceCreateInfoKHR* createInfo,
                                 VkDevice* made, VkResult* result) {
    const auto& info = givenCreateInfo(instance, createInfo, XR_TYPE_VULKAN_DEVICE_CREATE_INFO_KHR);
    require(info.vulkanPhysicalDevice == live<Instance>(instance).physicalDevice,
            XR_ERROR_HANDLE_INVALID, "the physical device is not the headset's");
    // As real runtimes do, it adds what its swapchains need: mutable images with a format list.
    VkDeviceCreateInfo device = *info.vulkanCreateInfo;
    std::vector<const char*> extensions(
        device.ppEnabledExtensionNames,
        device.ppEnabledExtensionNames + device.enabledExtensionCount);
    const std::string_view formatList = VK_KHR_IMAGE_FORMAT_LIST_EXTENSION_NAME;
    if (std::ranges::none_of(extensions, [&](const char* name) { return name == formatList; })) {
        extensions.push_back(VK_KHR_IMAGE_FORMAT_LIST_EXTENSION_NAME);
    }
    device.enabledExtensionCount = uint32_t(extensions.size());
    device.ppEnabledExtensionNames = extensions.data();
    given(result) =
        vkCreateDevice(info.vulkanPhysicalDevice, &device, info.vulkanAllocator, &given(made));
    return XR_SUCCESS;
}

} // namespace

Functions graphicsFunctions() {
    const char* extension = XR_KHR_VULKAN_ENABLE2_EXTENSION_NAME;
    return {HEADSET_OFFER(xrGetVulkanGraphicsRequirements2KHR, extension),
            HEADSET_OFFER(xrCreateVulkanInstanceKHR, extension),
            HEADSET_OFFER(xrGetVulkanGraphicsDevice2KHR, extension),
            HEADSET_OFFER(xrCreateVulkanDeviceKHR, extension)};
}

} // namespace headset
