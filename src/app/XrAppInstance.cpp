/*
 * Starts OpenXR: createInstance picks extensions, creates the instance and loads extension
 * functions, and getSystem then finds the headset and settles the eye size and blend mode.
 * getSystem needs the instance, so it comes second. Optional features are flags in xr_.has, raised
 * when an extension is enabled and lowered later if a function is missing or the headset lacks
 * support. Rendering through Vulkan is the one feature whose absence stops startup; the others are
 * logged and left off.
 */
#include "app/XrApp.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"

namespace quest {
namespace {

// Only logged beside the runtime's version. The version requested from the runtime is
// kXrApiVersion.
constexpr XrVersion kHeadersVersion = XR_MAKE_VERSION(1, 1, 65);

// Useful only together: one makes foveation profiles, one describes their level, and one applies a
// profile to a swapchain.
constexpr const char* kFoveationExtensions[] = {
    XR_FB_FOVEATION_EXTENSION_NAME,
    XR_FB_FOVEATION_CONFIGURATION_EXTENSION_NAME,
    XR_FB_SWAPCHAIN_UPDATE_STATE_EXTENSION_NAME,
};

// For extensions the app can do without: a missing one leaves a warning and a false flag.
bool enableOrWarn(ExtensionChoice& extensions, const char* name) {
    if (extensions.enable(name)) return true;
    mrd::logWarning("%s is not offered", name);
    return false;
}

// Checks that all are offered before enabling the first, so a runtime with two of the three gets
// none of them enabled.
bool enableFoveation(ExtensionChoice& extensions) {
    if (!std::ranges::all_of(kFoveationExtensions,
                             [&](auto name) { return extensions.offers(name); })) {
        mrd::logWarning(
            "Fixed foveation unavailable: the XR_FB_foveation extensions are not all offered");
        return false;
    }
    for (const char* name : kFoveationExtensions) {
        extensions.enable(name);
    }
    return true;
}

// Clamped before it is converted: the scale may be anything above 0, infinity included.
uint32_t scaledEyeSize(uint32_t recommended, uint32_t maximum, float scale) {
    // With 2000 recommended, 2200 at most and a scale of 1.25, the 2500 is cut to 2200. A scale of
    // 0.0001 gives 0.2, which rounds to 0 and comes out as 1. A NaN, as from 0 times infinity,
    // fails the comparison and also gives 1. The maximum must be at least 1.
    const double size = std::round(double(recommended) * scale);
    return size >= 1 ? uint32_t(std::min(size, double(maximum))) : 1;
}

} // namespace

bool XrApp::createInstance() {
    // Owns the name array that info points to, so it has to live until xrCreateInstance returns.
    ExtensionChoice extensions;
    if (!chooseExtensions(extensions)) return false;

    XrInstanceCreateInfo info{
        .type = XR_TYPE_INSTANCE_CREATE_INFO,
        .applicationInfo = {.applicationVersion = 1,
                            .engineVersion = 1,
                            .apiVersion = kXrApiVersion},
        .enabledExtensionCount = uint32_t(extensions.enabled.size()),
        .enabledExtensionNames = extensions.enabled.data(),
    };
    copyName(info.applicationInfo.applicationName, kApplicationName);
    copyName(info.applicationInfo.engineName, kEngineName);
    if (!checkXr(xrCreateInstance(&info, xr_.instance.put()), "xrCreateInstance")) return false;

    XrInstanceProperties properties{.type = XR_TYPE_INSTANCE_PROPERTIES};
    // Only for the log; a failure here doesn't stop the start.
    if (checkXr(xrGetInstanceProperties(xr_.instance.get(), &properties),
                "xrGetInstanceProperties")) {
        mrd::logInfo("OpenXR runtime %s %s (headers %s)", properties.runtimeName,
                     versionText(properties.runtimeVersion).c_str(),
                     versionText(kHeadersVersion).c_str());
    }
    // Last, because extension functions are looked up through the instance.
    return fetchFunctions();
}

// Fills the list of enabled names and sets the xr_.has flags. False means the list couldn't be
// read or the Vulkan extension is missing.
bool XrApp::chooseExtensions(ExtensionChoice& extensions) {
    if (!checkXr(enumerate(extensions.offered, {.type = XR_TYPE_EXTENSION_PROPERTIES},
                           xrEnumerateInstanceExtensionProperties, nullptr),
                 "xrEnumerateInstanceExtensionProperties")) {
        return false;
    }
    for (const XrExtensionProperties& offered : extensions.offered) {
        mrd::logInfo("OpenXR extension %s v%u", offered.extensionName, offered.extensionVersion);
    }
    if (!extensions.enable(XR_KHR_VULKAN_ENABLE2_EXTENSION_NAME)) {
        mrd::logError("The OpenXR runtime lacks %s", XR_KHR_VULKAN_ENABLE2_EXTENSION_NAME);
        return false;
    }

    XrExtensions& has = xr_.has;
    has.formatList = enableOrWarn(extensions, XR_KHR_VULKAN_SWAPCHAIN_FORMAT_LIST_EXTENSION_NAME);
    has.refreshRate = enableOrWarn(extensions, XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME);
    has.performanceSettings = enableOrWarn(extensions, XR_EXT_PERFORMANCE_SETTINGS_EXTENSION_NAME);
    // The extension's name comes from host_.clock, as does the function name in fetchFunctions, so
    // the two have to match.
    has.timeConversion = enableOrWarn(extensions, host_.clock.extension);
    has.boundaryVisibility = enableOrWarn(extensions, boundary::kExtensionName);
    // hands_ has to exist before createInstance is called.
    hands_->pickExtensions(extensions);
    has.foveation = enableFoveation(extensions);
    // Depends on the base extensions and on foveation being configured above 0. The && keeps the
    // extension from being requested, or its absence from being warned about, when it would go
    // unused.
    has.foveationOnVulkan = has.foveation && config_.foveation > 0 &&
                            enableOrWarn(extensions, XR_FB_FOVEATION_VULKAN_EXTENSION_NAME);
    return true;
}

bool XrApp::fetchFunctions() {
    // The function type is deduced from the field it is stored in, so the name and the field must
    // agree; the compiler can't check that.
    const auto fetch = [this](const char* name, auto& function) {
        return checkXr(fetchFunction(xr_.instance.get(), name, function), name);
    };
    XrFunctions& call = xr_.call;
    // Without these four no Vulkan instance or device can be made for the runtime, so a single
    // miss fails the start.
    if (!fetch("xrGetVulkanGraphicsRequirements2KHR", call.getGraphicsRequirements) ||
        !fetch("xrCreateVulkanInstanceKHR", call.createVulkanInstance) ||
        !fetch("xrGetVulkanGraphicsDevice2KHR", call.getGraphicsDevice) ||
        !fetch("xrCreateVulkanDeviceKHR", call.createVulkanDevice)) {
        return false;
    }

    XrExtensions& has = xr_.has;
    // The flag is tested first, so functions of an extension that wasn't enabled are never
    // requested. One missing function turns the whole feature off.
    has.refreshRate = has.refreshRate &&
                      fetch("xrEnumerateDisplayRefreshRatesFB", call.enumerateRefreshRates) &&
                      fetch("xrGetDisplayRefreshRateFB", call.getRefreshRate) &&
                      fetch("xrRequestDisplayRefreshRateFB", call.requestRefreshRate);
    has.performanceSettings =
        has.performanceSettings &&
        fetch("xrPerfSettingsSetPerformanceLevelEXT", call.setPerformanceLevel);
    has.timeConversion = has.timeConversion && fetch(host_.clock.functionName, call.convertTime);
    has.boundaryVisibility = has.boundaryVisibility && fetch("xrRequestBoundaryVisibilityMETA",
                                                             call.requestBoundaryVisibility);
    has.foveation = has.foveation &&
                    fetch("xrCreateFoveationProfileFB", call.createFoveationProfile) &&
                    fetch("xrDestroyFoveationProfileFB", call.destroyFoveationProfile) &&
                    fetch("xrUpdateSwapchainFB", call.updateSwapchain);
    // Repeated because the line above may just have turned foveation off.
    has.foveationOnVulkan = has.foveationOnVulkan && has.foveation;
    return true;
}

bool XrApp::getSystem() {
    const XrSystemGetInfo info{.type = XR_TYPE_SYSTEM_GET_INFO,
                               .formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY};
    if (!checkXr(xrGetSystem(xr_.instance.get(), &info, &xr_.system), "xrGetSystem")) return false;
    // Before the return value matters: a failure in here is logged and the start goes on.
    readSystemProperties();
    if (!chooseEyeSize()) return false;
    chooseBlendMode();
    return true;
}

void XrApp::readSystemProperties() {
    boundary::SystemProperties boundaryProperties;
    // The extra structure is chained only when its extension is enabled; the runtime fills it in
    // during the same call.
    XrSystemProperties system{.type = XR_TYPE_SYSTEM_PROPERTIES,
                              .next = xr_.has.boundaryVisibility ? &boundaryProperties : nullptr};
    if (!checkXr(xrGetSystemProperties(xr_.instance.get(), xr_.system, &system),
                 "xrGetSystemProperties")) {
        return;
    }
    mrd::logInfo("System %s (vendor %u): max swapchain %ux%u, position tracking %d",
                 system.systemName, system.vendorId,
                 system.graphicsProperties.maxSwapchainImageWidth,
                 system.graphicsProperties.maxSwapchainImageHeight,
                 int(system.trackingProperties.positionTracking));
    // An offered extension doesn't mean that this headset supports it, so the flag is lowered here
    // when it doesn't.
    if (xr_.has.boundaryVisibility && !boundaryProperties.supportsBoundaryVisibility) {
        mrd::logWarning("This headset can't hide the boundary over passthrough");
        xr_.has.boundaryVisibility = false;
    }
}

bool XrApp::chooseEyeSize() {
    std::vector<XrViewConfigurationView> views;
    if (!checkXr(
            enumerate(views, {.type = XR_TYPE_VIEW_CONFIGURATION_VIEW},
                      xrEnumerateViewConfigurationViews, xr_.instance.get(), xr_.system, kStereo),
            "xrEnumerateViewConfigurationViews")) {
        return false;
    }
    if (views.size() != kEyeCount) {
        mrd::logError("Expected 2 stereo views, got %u", uint32_t(views.size()));
        return false;
    }

    // Both eyes are layers of one image, so one size must suit both.
    const XrViewConfigurationView &left = views[0], &right = views[1];
    // Takes the larger recommendation but the smaller maximum. With 1680 and 1720 recommended, and
    // maxima of 4096 and 4000, the base is 1720 and the limit 4000.
    const uint32_t width =
        std::max(left.recommendedImageRectWidth, right.recommendedImageRectWidth);
    const uint32_t height =
        std::max(left.recommendedImageRectHeight, right.recommendedImageRectHeight);
    // Never below 1, so a runtime that reports 0 can't lead to an empty image.
    const uint32_t maxWidth =
        std::max(std::min(left.maxImageRectWidth, right.maxImageRectWidth), 1u);
    const uint32_t maxHeight =
        std::max(std::min(left.maxImageRectHeight, right.maxImageRectHeight), 1u);
    // Width and height are limited separately, so a large scale can change the image's proportions
    // once one of them reaches its limit.
    eyes_.width = scaledEyeSize(width, maxWidth, config_.renderScale);
    eyes_.height = scaledEyeSize(height, maxHeight, config_.renderScale);
    mrd::logInfo("Eye size: recommended %ux%u, max %ux%u, using %ux%u (renderScale %g)", width,
                 height, maxWidth, maxHeight, eyes_.width, eyes_.height, config_.renderScale);
    return true;
}

void XrApp::chooseBlendMode() {
    std::vector<XrEnvironmentBlendMode> modes;
    checkXr(enumerate(modes, {}, xrEnumerateEnvironmentBlendModes, xr_.instance.get(), xr_.system,
                      kStereo),
            "xrEnumerateEnvironmentBlendModes");
    // With OPAQUE offered, or no list at all, xr_.blendMode keeps the value it had. Otherwise the
    // first mode is taken, as runtimes list them in order of preference.
    if (modes.empty() || std::ranges::count(modes, XR_ENVIRONMENT_BLEND_MODE_OPAQUE) > 0) return;
    xr_.blendMode = modes.front();
    mrd::logWarning("OPAQUE blending not offered; using mode %d", xr_.blendMode);
}

} // namespace quest
