// The instance and the system.

#include <span>

#include "headset/Functions.h"

#include <openxr/openxr_reflection.h>

namespace headset {
namespace {

// The array's size is deduced, so a plain pointer does not fit here. std::string::copy returns the
// number of characters copied, and the terminator goes right behind them: in a field of 4,
// "abcdef" becomes "abc" with the terminator at index 3, and an empty text puts it at index 0.
template <size_t size>
void copyText(char (&field)[size], const std::string& text) {
    field[text.copy(field, size - 1)] = '\0';
}

XrResult xrEnumerateInstanceExtensionProperties(const char*, uint32_t capacity, uint32_t* count,
                                                XrExtensionProperties* list) {
    return enumerate(device().extensions, capacity, count, list,
                     [](XrExtensionProperties& entry, const std::string& name) {
                         copyText(given(&entry, XR_TYPE_EXTENSION_PROPERTIES).extensionName, name);
                         entry.extensionVersion = 1;
                     });
}

XrResult xrCreateInstance(const XrInstanceCreateInfo* createInfo, XrInstance* handle) {
    const auto& info = given(createInfo, XR_TYPE_INSTANCE_CREATE_INFO);
    require(!runtime().only<Instance>(), XR_ERROR_LIMIT_REACHED, "an instance exists already");
    require(info.applicationInfo.applicationName[0], XR_ERROR_NAME_INVALID, "the name is empty");
    const XrVersion version = info.applicationInfo.apiVersion;
    // The patch number is not looked at: 1.0.0 and 1.0.34 both pass, while 1.1.0 is refused.
    require(XR_VERSION_MAJOR(version) == 1 && XR_VERSION_MINOR(version) == 0,
            XR_ERROR_API_VERSION_UNSUPPORTED, "the version is not 1.0");

    auto instance = std::make_unique<Instance>();
    for (const char* name : std::span(info.enabledExtensionNames, info.enabledExtensionCount)) {
        // Leaving here keeps nothing: the unique_ptr frees the half-filled instance, which the
        // runtime has not been given yet.
        if (!contains(device().extensions, name)) return XR_ERROR_EXTENSION_NOT_PRESENT;
        // xrGetInstanceProcAddr searches this list before it gives out an extension's function, so
        // a name missing here makes that function unsupported.
        instance->extensions.push_back(name);
    }
    // The report reads the instance, so it must come before the move below, which leaves the
    // pointer null.
    runtime().report("instance", Record().add("extensions", instance->extensions));
    given(handle) = runtime().add(std::move(instance), 0);
    return XR_SUCCESS;
}

XrResult xrDestroyInstance(XrInstance instance) {
    destroyHandle<Instance>(instance);
    runtime().report("instance-destroyed");
    return XR_SUCCESS;
}

XrResult xrGetInstanceProperties(XrInstance instance, XrInstanceProperties* properties) {
    live<Instance>(instance);
    given(properties, XR_TYPE_INSTANCE_PROPERTIES).runtimeVersion = XR_MAKE_VERSION(1, 0, 0);
    copyText(properties->runtimeName, "Simulated headset");
    return XR_SUCCESS;
}

// Results arrive as plain numbers: those of newer extensions are none of XrResult's enumerators.
XrResult xrResultToString(XrInstance instance, int32_t result, char* text) {
    live<Instance>(instance);
    // The fallback is set first and stays only if no enumerator below matches. Its prefix follows
    // the sign and the number keeps its own: an unlisted -9999 gives "XR_UNKNOWN_FAILURE_-9999".
    std::string name =
        mrd::format(result < 0 ? "XR_UNKNOWN_FAILURE_%d" : "XR_UNKNOWN_SUCCESS_%d", result);
#define HEADSET_NAME(enumerator, value) \
    if (result == value) name = #enumerator;
    // Expands to one test for each enumerator that the installed reflection header lists, so 0
    // turns the name into "XR_SUCCESS". `text` is a bare pointer, so copyText cannot take it and
    // the cut to the buffer's size is written out below.
    XR_LIST_ENUM_XrResult(HEADSET_NAME);
#undef HEADSET_NAME
    (&given(text))[name.copy(text, XR_MAX_RESULT_STRING_SIZE - 1)] = '\0';
    return XR_SUCCESS;
}

XrResult xrGetSystem(XrInstance instance, const XrSystemGetInfo* info, XrSystemId* system) {
    live<Instance>(instance);
    require(given(info, XR_TYPE_SYSTEM_GET_INFO).formFactor == XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY,
            XR_ERROR_FORM_FACTOR_UNSUPPORTED, "the form factor is not a headset");
    // The one system has a fixed id, so asking again gives the same answer.
    given(system) = kSystemId;
    return XR_SUCCESS;
}

XrResult xrGetSystemProperties(XrInstance instance, XrSystemId system,
                               XrSystemProperties* properties) {
    live<Instance>(instance);
    requireSystem(system);
    given(properties, XR_TYPE_SYSTEM_PROPERTIES).systemId = system;
    properties->vendorId = 0;
    copyText(properties->systemName, "Simulated headset");
    // Designated initializers must follow the order of declaration, and OpenXR declares the height
    // before the width.
    properties->graphicsProperties = {.maxSwapchainImageHeight = kMaxImageSize,
                                      .maxSwapchainImageWidth = kMaxImageSize,
                                      .maxLayerCount = XR_MIN_COMPOSITION_LAYERS_SUPPORTED};
    properties->trackingProperties = {.orientationTracking = XR_TRUE, .positionTracking = XR_TRUE};

    // Records that the application chained behind `properties` are answered only if they are
    // present, and their extension is demanded before anything is written into them.
    if (auto* hands = findChained<XrSystemHandTrackingPropertiesEXT>(
            properties, XR_TYPE_SYSTEM_HAND_TRACKING_PROPERTIES_EXT)) {
        requireExtension(XR_EXT_HAND_TRACKING_EXTENSION_NAME);
        hands->supportsHandTracking = XR_TRUE;
    }
    if (auto* boundary = findChained<BoundaryProperties>(properties, kBoundaryPropertiesType)) {
        requireExtension(kBoundaryExtension);
        boundary->supportsBoundaryVisibility = XR_TRUE;
    }
    return XR_SUCCESS;
}

// The checks shared by the two view configuration queries below. The instance comes first, so a
// bad handle is met before the system or the type is looked at.
void requireStereoSystem(XrInstance instance, XrSystemId system, XrViewConfigurationType type) {
    live<Instance>(instance);
    requireSystem(system);
    requireStereo(type);
}

XrResult xrEnumerateViewConfigurationViews(XrInstance instance, XrSystemId system,
                                           XrViewConfigurationType type, uint32_t capacity,
                                           uint32_t* count, XrViewConfigurationView* views) {
    requireStereoSystem(instance, system, type);
    // The range only supplies the number of entries; the lambda ignores the index, so with a count
    // of 2 both views get identical sizes.
    return enumerate(std::views::iota(0u, device().viewCount), capacity, count, views,
                     [](XrViewConfigurationView& view, uint32_t) {
                         given(&view, XR_TYPE_VIEW_CONFIGURATION_VIEW);
                         view.recommendedImageRectWidth = device().eyeSize.width;
                         view.recommendedImageRectHeight = device().eyeSize.height;
                         view.maxImageRectWidth = device().maxEyeSize.width;
                         view.maxImageRectHeight = device().maxEyeSize.height;
                         view.recommendedSwapchainSampleCount = view.maxSwapchainSampleCount = 1;
                     });
}

XrResult xrEnumerateEnvironmentBlendModes(XrInstance instance, XrSystemId system,
                                          XrViewConfigurationType type, uint32_t capacity,
                                          uint32_t* count, XrEnvironmentBlendMode* modes) {
    requireStereoSystem(instance, system, type);
    // Blend modes are plain enumerators without a type or chain to check, so no filling function
    // is passed.
    return enumerate(device().blendModes, capacity, count, modes);
}

} // namespace

Functions instanceFunctions() {
    return {HEADSET_OFFER(xrEnumerateInstanceExtensionProperties),
            HEADSET_OFFER(xrCreateInstance),
            HEADSET_OFFER(xrDestroyInstance),
            HEADSET_OFFER(xrGetInstanceProperties),
            HEADSET_OFFER(xrResultToString),
            HEADSET_OFFER(xrGetSystem),
            HEADSET_OFFER(xrGetSystemProperties),
            HEADSET_OFFER(xrEnumerateViewConfigurationViews),
            HEADSET_OFFER(xrEnumerateEnvironmentBlendModes)};
}

} // namespace headset
