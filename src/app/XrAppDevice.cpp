/*
 * Brings up Vulkan through OpenXR, then opens the session that draws with it. createVulkanDevice
 * runs the steps in a fixed order: instance, physical device, logical device, queue. Each step
 * leaves its handle in gpu_ for the next one to read, and createSession binds those same handles,
 * so it needs a finished device. Fixed foveation is optional on the way: when the GPU or the
 * device creation refuses density maps, startup goes on without them. Other failed steps end in
 * false, and the caller gets no partial success.
 */
#include "app/XrApp.h"

#include <algorithm>
#include <string_view>

#include "base/Log.h"

namespace quest {
namespace {

// A named variable rather than a bare literal, because createLogicalDevice passes its address as a
// one-element array of extension names.
constexpr const char* kDensityMapExtension = VK_EXT_FRAGMENT_DENSITY_MAP_EXTENSION_NAME;

// Vulkan 1.1, unless the runtime insists on a later one.
uint32_t vulkanVersionFor(XrVersion runtimeMinimum) {
    // An XrVersion packs major, minor and patch from the highest bits down, so comparing the
    // numbers compares the versions. A runtime minimum of 1.0.0 gives Vulkan 1.1, and one of 1.2.0
    // gives 1.2. The patch is dropped.
    const XrVersion version = std::max<XrVersion>(runtimeMinimum, XR_MAKE_VERSION(1, 1, 0));
    return VK_MAKE_API_VERSION(0, XR_VERSION_MAJOR(version), XR_VERSION_MINOR(version), 0);
}

// Takes the first family that can do both graphics and compute, since a single queue serves the
// whole device. If family 0 only transfers and family 1 has both bits, gpu.queueFamily becomes 1.
// When none fits, gpu stays as it was and the result is false.
bool chooseQueueFamily(GpuState& gpu) {
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(gpu.physicalDevice, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(gpu.physicalDevice, &count, families.data());
    for (uint32_t i = 0; i < count; ++i) {
        if (!hasAll(families[i].queueFlags, VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) continue;
        gpu.queueFamily = i;
        // Zero here means that the queue can't write timestamps at all.
        gpu.timestampBits = families[i].timestampValidBits;
        return true;
    }
    return false;
}

// The caller must pass the structure type that belongs to Features: the compiler can't check the
// pair, and the driver goes by the type alone. The result is hung behind the general query, which
// fills it in.
template <class Features>
Features queryFeatures(VkPhysicalDevice device, VkStructureType type) {
    // Naming just sType zeroes the rest, so pNext is null and each feature starts as false.
    Features features{.sType = type};
    VkPhysicalDeviceFeatures2 all{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
                                  .pNext = &features};
    vkGetPhysicalDeviceFeatures2(device, &all);
    return features;
}

bool hasMultiview(VkPhysicalDevice device) {
    return queryFeatures<VkPhysicalDeviceMultiviewFeatures>(
               device, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MULTIVIEW_FEATURES)
        .multiview;
}

// Compares whole names by content, not pointers: the fixed character array becomes a string_view
// up to its terminating zero.
bool hasExtension(VkPhysicalDevice device, std::string_view name) {
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> offered(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, offered.data());
    return std::ranges::any_of(offered, [&](const auto& one) { return name == one.extensionName; });
}

// What the GPU lacks for fragment density maps; null when nothing.
const char* missingForDensityMaps(VkPhysicalDevice device) {
    // The extension comes first: the feature structure queried below belongs to it and says
    // nothing useful on a device that doesn't offer it.
    if (!hasExtension(device, kDensityMapExtension)) return kDensityMapExtension;
    const auto features = queryFeatures<VkPhysicalDeviceFragmentDensityMapFeaturesEXT>(
        device, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FRAGMENT_DENSITY_MAP_FEATURES_EXT);
    if (!features.fragmentDensityMap) return "fragmentDensityMap";
    // Without this feature, a density map would need images that were created as subsampled.
    if (!features.fragmentDensityMapNonSubsampledImages)
        return "fragmentDensityMapNonSubsampledImages";
    return nullptr;
}

} // namespace

bool XrApp::createVulkanDevice() {
    if (!createVulkanInstance() || !choosePhysicalDevice()) return false;
    // This has to follow choosePhysicalDevice, which supplies the GPU to ask. A null answer means
    // nothing is missing and turns density maps on for the first attempt below.
    if (xr_.has.foveationOnVulkan) {
        const char* missing = missingForDensityMaps(gpu_.physicalDevice);
        if (missing) mrd::logWarning("Fixed foveation off: the GPU lacks %s", missing);
        gpu_.densityMapsPossible = !missing;
    }

    VkResult vulkanResult = VK_SUCCESS;
    XrResult result = createLogicalDevice(vulkanResult);
    // The empty handle is the sign of failure, as createLogicalDevice stores a device only when
    // both of its results are good. The flag must be cleared before the second attempt, which
    // reads it to leave the extension out. That attempt overwrites both results, so the check
    // below judges the last one made.
    if (!gpu_.device && gpu_.densityMapsPossible) {
        mrd::logWarning("Fixed foveation off: no device with %s (%s, VkResult %d)",
                        kDensityMapExtension, resultText(result).c_str(), vulkanResult);
        gpu_.densityMapsPossible = false;
        result = createLogicalDevice(vulkanResult);
    }
    // Two results, because the OpenXR call can succeed while the Vulkan call inside it fails.
    if (!checkXr(result, "xrCreateVulkanDeviceKHR") || !checkVk(vulkanResult, "vkCreateDevice")) {
        return false;
    }
    // Index 0 is the one queue that createLogicalDevice asks for.
    vkGetDeviceQueue(gpu_.device.get(), gpu_.queueFamily, 0, &gpu_.queue);
    return true;
}

bool XrApp::createVulkanInstance() {
    // OpenXR demands this query before a session is created with Vulkan. Its minimum also decides
    // the API version requested below, while the maximum is just logged.
    XrGraphicsRequirementsVulkan2KHR supported{.type = XR_TYPE_GRAPHICS_REQUIREMENTS_VULKAN2_KHR};
    if (!checkXr(xr_.call.getGraphicsRequirements(xr_.instance.get(), xr_.system, &supported),
                 "xrGetVulkanGraphicsRequirements2KHR")) {
        return false;
    }
    mrd::logInfo("Runtime supports Vulkan %s to %s",
                 versionText(supported.minApiVersionSupported).c_str(),
                 versionText(supported.maxApiVersionSupported).c_str());

    const VkApplicationInfo application{
        .sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
        .pApplicationName = kApplicationName,
        .applicationVersion = 1,
        .pEngineName = kEngineName,
        .engineVersion = 1,
        .apiVersion = vulkanVersionFor(supported.minApiVersionSupported),
    };
    const VkInstanceCreateInfo vulkanInfo{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
                                          .pApplicationInfo = &application};
    // The runtime creates the instance itself and can add the extensions it needs, so vulkanInfo
    // lists none.
    const XrVulkanInstanceCreateInfoKHR info{
        .type = XR_TYPE_VULKAN_INSTANCE_CREATE_INFO_KHR,
        .systemId = xr_.system,
        .pfnGetInstanceProcAddr = vkGetInstanceProcAddr,
        .vulkanCreateInfo = &vulkanInfo,
    };
    VkInstance instance = VK_NULL_HANDLE;
    VkResult vulkanResult = VK_SUCCESS;
    const XrResult result =
        xr_.call.createVulkanInstance(xr_.instance.get(), &info, &instance, &vulkanResult);
    if (!checkXr(result, "xrCreateVulkanInstanceKHR") ||
        !checkVk(vulkanResult, "vkCreateInstance")) {
        return false;
    }
    // gpu_ takes ownership only here, after both results have passed.
    gpu_.instance.reset(instance);
    return true;
}

// The runtime names the GPU that drives the headset, so there is no choice among several. Needs
// gpu_.instance, and fills in gpu_.physicalDevice and the queue family.
bool XrApp::choosePhysicalDevice() {
    const XrVulkanGraphicsDeviceGetInfoKHR info{
        .type = XR_TYPE_VULKAN_GRAPHICS_DEVICE_GET_INFO_KHR,
        .systemId = xr_.system,
        .vulkanInstance = gpu_.instance.get(),
    };
    if (!checkXr(xr_.call.getGraphicsDevice(xr_.instance.get(), &info, &gpu_.physicalDevice),
                 "xrGetVulkanGraphicsDevice2KHR")) {
        return false;
    }

    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(gpu_.physicalDevice, &properties);
    const uint32_t version = properties.apiVersion;
    mrd::logInfo("GPU %s, Vulkan %u.%u.%u, driver 0x%x", properties.deviceName,
                 VK_API_VERSION_MAJOR(version), VK_API_VERSION_MINOR(version),
                 VK_API_VERSION_PATCH(version), properties.driverVersion);

    const auto require = [](bool met, const char* message) {
        if (!met) mrd::logError("%s", message);
        return met;
    };
    // The order matters: the multiview check calls vkGetPhysicalDeviceFeatures2, which is core
    // from Vulkan 1.1 on. The chain stops at the first unmet demand, so one message is logged, and
    // chooseQueueFamily writes its find into gpu_ on the way.
    return require(version >= VK_API_VERSION_1_1, "The GPU lacks Vulkan 1.1") &&
           require(chooseQueueFamily(gpu_), "No queue family has both graphics and compute") &&
           require(hasMultiview(gpu_.physicalDevice), "The GPU lacks multiview");
}

// Can be called again after a failure. Returns the OpenXR result and gives the Vulkan one through
// the parameter.
XrResult XrApp::createLogicalDevice(VkResult& vulkanResult) {
    const bool densityMaps = gpu_.densityMapsPossible;
    VkPhysicalDeviceFragmentDensityMapFeaturesEXT density{
        .sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FRAGMENT_DENSITY_MAP_FEATURES_EXT,
        .fragmentDensityMap = VK_TRUE,
        .fragmentDensityMapNonSubsampledImages = VK_TRUE,
    };
    // Multiview is a hard demand, checked in choosePhysicalDevice. The density features are
    // chained only together with their extension, since features of an extension that isn't
    // enabled may not be requested.
    VkPhysicalDeviceMultiviewFeatures multiview{
        .sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MULTIVIEW_FEATURES,
        .pNext = densityMaps ? &density : nullptr,
        .multiview = VK_TRUE,
    };
    const float priority = 1;
    const VkDeviceQueueCreateInfo queue{
        .sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
        .queueFamilyIndex = gpu_.queueFamily,
        .queueCount = 1,
        .pQueuePriorities = &priority,
    };
    // With density maps off the extension count is 0 and the name pointer is ignored. The
    // structures point at each other, so all of them must live until the call below returns.
    const VkDeviceCreateInfo vulkanInfo{
        .sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
        .pNext = &multiview,
        .queueCreateInfoCount = 1,
        .pQueueCreateInfos = &queue,
        .enabledExtensionCount = densityMaps ? 1u : 0u,
        .ppEnabledExtensionNames = &kDensityMapExtension,
    };
    const XrVulkanDeviceCreateInfoKHR info{
        .type = XR_TYPE_VULKAN_DEVICE_CREATE_INFO_KHR,
        .systemId = xr_.system,
        .pfnGetInstanceProcAddr = vkGetInstanceProcAddr,
        .vulkanPhysicalDevice = gpu_.physicalDevice,
        .vulkanCreateInfo = &vulkanInfo,
    };
    VkDevice device = VK_NULL_HANDLE;
    vulkanResult = VK_SUCCESS;
    const XrResult result =
        xr_.call.createVulkanDevice(xr_.instance.get(), &info, &device, &vulkanResult);
    if (XR_SUCCEEDED(result) && vulkanResult == VK_SUCCESS) gpu_.device.reset(device);
    return result;
}

// Needs the handles left by createVulkanDevice. Gives the session, appSpace for placing things and
// viewSpace for finding the head.
bool XrApp::createSession() {
    const XrGraphicsBindingVulkan2KHR binding{
        .type = XR_TYPE_GRAPHICS_BINDING_VULKAN2_KHR,
        .instance = gpu_.instance.get(),
        .physicalDevice = gpu_.physicalDevice,
        .device = gpu_.device.get(),
        .queueFamilyIndex = gpu_.queueFamily,
        .queueIndex = 0,
    };
    const XrSessionCreateInfo info{
        .type = XR_TYPE_SESSION_CREATE_INFO, .next = &binding, .systemId = xr_.system};
    std::vector<XrReferenceSpaceType> spaces;
    if (!checkXr(xrCreateSession(xr_.instance.get(), &info, xr_.session.put()),
                 "xrCreateSession") ||
        !checkXr(enumerate(spaces, {}, xrEnumerateReferenceSpaces, xr_.session.get()),
                 "xrEnumerateReferenceSpaces")) {
        return false;
    }

    // STAGE has its origin on the floor, LOCAL near the head's starting height. The flag is kept
    // because updateHome works out the floor differently for each.
    xr_.stageSpace = std::ranges::count(spaces, XR_REFERENCE_SPACE_TYPE_STAGE) > 0;
    const auto type =
        xr_.stageSpace ? XR_REFERENCE_SPACE_TYPE_STAGE : XR_REFERENCE_SPACE_TYPE_LOCAL;
    if (!createSpace(type, xr_.appSpace, "xrCreateReferenceSpace")) return false;
    if (xr_.stageSpace) {
        // For the log alone: a runtime without bounds doesn't make the session fail, and the
        // zeroed extent then prints as 0.00 x 0.00.
        XrExtent2Df bounds{};
        const XrResult result = xrGetReferenceSpaceBoundsRect(xr_.session.get(), type, &bounds);
        mrd::logInfo("App space STAGE: bounds %.2f x %.2f m%s", bounds.width, bounds.height,
                     result == XR_SPACE_BOUNDS_UNAVAILABLE ? " (unavailable)" : "");
    } else {
        mrd::logWarning("App space LOCAL: the runtime offers no STAGE space");
    }
    // VIEW moves with the head, so locating it in appSpace gives the head pose, as locateHead
    // does.
    return createSpace(XR_REFERENCE_SPACE_TYPE_VIEW, xr_.viewSpace, "xrCreateReferenceSpace(VIEW)");
}

bool XrApp::createSpace(XrReferenceSpaceType type, OwnedSpace& space, const char* call) {
    const XrReferenceSpaceCreateInfo info{
        .type = XR_TYPE_REFERENCE_SPACE_CREATE_INFO,
        .referenceSpaceType = type,
        .poseInReferenceSpace = kIdentityPose,
    };
    return checkXr(xrCreateReferenceSpace(xr_.session.get(), &info, space.put()), call);
}

} // namespace quest
