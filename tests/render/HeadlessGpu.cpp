/*
 * Creates a Vulkan device without a window and passes validation messages to a callback. The
 * constructor picks one of two process-wide instances, depending on whether there is a callback,
 * attaches the messenger and then creates the device; the destructor undoes the last two in an
 * order that lets the messenger see the device go. Failures of these steps surface as exceptions
 * from require().
 */
#include "render/HeadlessGpu.h"

#include <stdexcept>
#include <utility>

namespace mrd::test {
namespace {

template <class Function>
Function instanceFunction(VkInstance instance, const char* name) {
    // The debug utils functions belong to an extension, so they are looked up at run time instead
    // of being linked.
    return reinterpret_cast<Function>(vkGetInstanceProcAddr(instance, name));
}

VkBool32 VKAPI_PTR report(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                          const VkDebugUtilsMessengerCallbackDataEXT* data, void* onFinding) {
    (*static_cast<HeadlessGpu::OnFinding*>(onFinding))(data->pMessage);
    // VK_FALSE lets the Vulkan call that caused the message carry on as it would without the
    // layer.
    return VK_FALSE;
}

VkInstance createInstance(bool validated) {
    const VkApplicationInfo application{.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
                                        .apiVersion = VK_API_VERSION_1_1};
    const char* const layer = "VK_LAYER_KHRONOS_validation";
    const char* const extension = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;
    const auto synchronisation = VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;
    const VkValidationFeaturesEXT features{.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT,
                                           .enabledValidationFeatureCount = 1,
                                           .pEnabledValidationFeatures = &synchronisation};
    VkInstanceCreateInfo info{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
                              .pApplicationInfo = &application,
                              .ppEnabledLayerNames = &layer,
                              .enabledExtensionCount = validated ? 1u : 0u,
                              .ppEnabledExtensionNames = &extension};
    // Wine offers no layers, but lets through those that the environment names.
    uint32_t layers = 0;
    vkEnumerateInstanceLayerProperties(&layers, nullptr);
    // With no layers at all, the instance is made without validation instead of failing. If there
    // are layers but not this one, vkCreateInstance fails and require() throws. The names in
    // `info` may stay set in any case, as the counts decide whether they are read.
    if (validated && layers > 0) {
        info.pNext = &features;
        info.enabledLayerCount = 1;
    }
    VkInstance instance = VK_NULL_HANDLE;
    require(vkCreateInstance(&info, nullptr, &instance) == VK_SUCCESS, "vkCreateInstance");
    return instance;
}

/// Never destroyed: that would unload the driver and the layer, and LeakSanitizer could no longer
/// tell their leftovers from ours.
template <bool validated>
VkInstance sharedInstance() {
    // Each template argument has its own static, so a process makes at most one validated and one
    // plain instance. If creation throws, the static stays uninitialised and the next call tries
    // again.
    static const VkInstance instance = createInstance(validated);
    return instance;
}

} // namespace

void require(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

HeadlessGpu::HeadlessGpu(OnFinding onFinding) : onFinding_(std::move(onFinding)) {
    handles_.instance = onFinding_ ? sharedInstance<true>() : sharedInstance<false>();
    // The messenger comes before the device so that findings from the device's creation are
    // reported too.
    if (onFinding_) listen();
    createDevice();
}

HeadlessGpu::~HeadlessGpu() {
    // The device goes first, while the messenger still listens, because the layer reports leaked
    // objects at this point. The instance stays, as other objects share it.
    vkDestroyDevice(handles_.device, nullptr);
    if (messenger_) {
        instanceFunction<PFN_vkDestroyDebugUtilsMessengerEXT>(
            handles_.instance, "vkDestroyDebugUtilsMessengerEXT")(handles_.instance, messenger_,
                                                                  nullptr);
    }
}

void HeadlessGpu::listen() {
    // The messenger keeps a pointer to onFinding_, so this object must stay where it is; its
    // deleted copy operations also rule out moves. Messages of lower severity or of another type
    // are not asked for.
    const VkDebugUtilsMessengerCreateInfoEXT info{
        .sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT,
        .messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                           VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT,
        .messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
        .pfnUserCallback = report,
        .pUserData = &onFinding_};
    const auto create = instanceFunction<PFN_vkCreateDebugUtilsMessengerEXT>(
        handles_.instance, "vkCreateDebugUtilsMessengerEXT");
    require(create(handles_.instance, &info, nullptr, &messenger_) == VK_SUCCESS, "no messenger");
}

void HeadlessGpu::createDevice() {
    // A count of 1 on input asks for the first device alone. If there are more, the call returns
    // VK_INCOMPLETE, which is no error here; if there are none, the count comes back as 0.
    uint32_t count = 1;
    vkEnumeratePhysicalDevices(handles_.instance, &count, &handles_.physicalDevice);
    require(count == 1, "no Vulkan device");

    // Every driver puts its graphics and compute family first.
    const float priority = 1;
    // The queue family index is left at 0, which has to match the family asked for in
    // vkGetDeviceQueue below.
    const VkDeviceQueueCreateInfo queue{.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                                        .queueCount = 1,
                                        .pQueuePriorities = &priority};
    const VkPhysicalDeviceMultiviewFeatures multiview{
        .sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MULTIVIEW_FEATURES, .multiview = VK_TRUE};
    const VkDeviceCreateInfo info{.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
                                  .pNext = &multiview,
                                  .queueCreateInfoCount = 1,
                                  .pQueueCreateInfos = &queue};
    require(vkCreateDevice(handles_.physicalDevice, &info, nullptr, &handles_.device) == VK_SUCCESS,
            "vkCreateDevice");
    vkGetDeviceQueue(handles_.device, 0, 0, &handles_.queue);
}

} // namespace mrd::test
