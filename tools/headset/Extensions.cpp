// The small extensions. What the application asks of them is passed on to the driver.

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cmath>
#include <ctime>

#include "headset/Functions.h"

namespace headset {
namespace {

XrResult xrEnumerateDisplayRefreshRatesFB(XrSession session, uint32_t capacity, uint32_t* count,
                                          float* rates) {
    live<Session>(session);
    return enumerate(device().refreshRates, capacity, count, rates);
}

XrResult xrGetDisplayRefreshRateFB(XrSession session, float* rate) {
    live<Session>(session);
    given(rate) = device().refreshRate;
    return XR_SUCCESS;
}

XrResult xrRequestDisplayRefreshRateFB(XrSession session, float rate) {
    live<Session>(session);
    require(contains(device().refreshRates, rate), XR_ERROR_DISPLAY_REFRESH_RATE_UNSUPPORTED_FB,
            "the rate is not offered");
    device().setRefreshRate(rate);
    runtime().report("refresh-rate", Record().add("rate", rate));
    return XR_SUCCESS;
}

XrResult xrPerfSettingsSetPerformanceLevelEXT(XrSession session, XrPerfSettingsDomainEXT domain,
                                              XrPerfSettingsLevelEXT level) {
    live<Session>(session);
    runtime().report("performance", Record().add("domain", domain).add("level", level));
    return XR_SUCCESS;
}

/// Simulated display time runs apart from the system's clocks: the moment of the call is two
/// periods before the predicted display, and another moment is as far from that as it is from
/// now by the system's clock.
XrTime displayTimeAt(int64_t nanosecondsFromNow) {
    const Session* session = runtime().only<Session>();
    const XrTime now = session ? session->predictedTime - 2 * device().period() : 1;
    return now + nanosecondsFromNow;
}

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

int64_t nanoseconds(const timespec& time) {
    return int64_t(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

XrResult xrConvertTimespecTimeToTimeKHR(XrInstance instance, const timespec* systemTime,
                                        XrTime* time) {
    live<Instance>(instance);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    given(time) = displayTimeAt(nanoseconds(given(systemTime)) - nanoseconds(now));
    return XR_SUCCESS;
}

/// A performance counter is Windows's; elsewhere the steady clock's nanoseconds stand for it.
XrResult xrConvertWin32PerformanceCounterToTimeKHR(XrInstance instance, const int64_t* counter,
                                                   XrTime* time) {
    live<Instance>(instance);
#ifdef _WIN32
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    const double ticks = double(given(counter) - now.QuadPart);
    const auto fromNow = int64_t(std::llround(ticks * 1e9 / double(frequency.QuadPart)));
#else
    const int64_t fromNow =
        given(counter) - std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
#endif
    given(time) = displayTimeAt(fromNow);
    return XR_SUCCESS;
}

XrResult xrRequestBoundaryVisibilityMETA(XrSession session, int32_t visibility) {
    live<Session>(session);
    runtime().report("boundary", Record().add("visibility", visibility));
    return XR_SUCCESS;
}

XrResult xrCreateFoveationProfileFB(XrSession session, const XrFoveationProfileCreateInfoFB* info,
                                    XrFoveationProfileFB* handle) {
    auto profile = std::make_unique<FoveationProfile>();
    if (const auto* level = findChained<XrFoveationLevelProfileCreateInfoFB>(
            &given(info, XR_TYPE_FOVEATION_PROFILE_CREATE_INFO_FB),
            XR_TYPE_FOVEATION_LEVEL_PROFILE_CREATE_INFO_FB)) {
        requireExtension(XR_FB_FOVEATION_CONFIGURATION_EXTENSION_NAME);
        profile->level = level->level;
    }
    given(handle) = runtime().add(std::move(profile), live<Session>(session).id);
    return XR_SUCCESS;
}

XrResult xrUpdateSwapchainFB(XrSwapchain swapchain, const XrSwapchainStateFoveationFB* state) {
    live<Swapchain>(swapchain);
    given(state, XR_TYPE_SWAPCHAIN_STATE_FOVEATION_FB);
    runtime().report("foveation",
                     Record().add("level", live<FoveationProfile>(state->profile).level));
    return XR_SUCCESS;
}

} // namespace

Functions extensionFunctions() {
    const char* refreshRate = XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME;
    const char* foveation = XR_FB_FOVEATION_EXTENSION_NAME;
    return {HEADSET_OFFER(xrEnumerateDisplayRefreshRatesFB, refreshRate),
            HEADSET_OFFER(xrGetDisplayRefreshRateFB, refreshRate),
            HEADSET_OFFER(xrRequestDisplayRefreshRateFB, refreshRate),
            HEADSET_OFFER(xrPerfSettingsSetPerformanceLevelEXT,
                          XR_EXT_PERFORMANCE_SETTINGS_EXTENSION_NAME),
            HEADSET_OFFER(xrConvertWin32PerformanceCounterToTimeKHR,
                          "XR_KHR_win32_convert_performance_counter_time"),
            HEADSET_OFFER(xrConvertTimespecTimeToTimeKHR, "XR_KHR_convert_timespec_time"),
            HEADSET_OFFER(xrRequestBoundaryVisibilityMETA, kBoundaryExtension),
            HEADSET_OFFER(xrCreateFoveationProfileFB, foveation),
            offer<"xrDestroyFoveationProfileFB", destroyHandle<FoveationProfile>>(foveation),
            HEADSET_OFFER(xrUpdateSwapchainFB, XR_FB_SWAPCHAIN_UPDATE_STATE_EXTENSION_NAME)};
}

} // namespace headset
