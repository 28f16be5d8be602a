/*
 * Turns the governor's quality level into settings for the renderer and the swapchain, and asks
 * the runtime for processor levels and a refresh rate. applyQualityLevel copies the level's values
 * into quality_, from which the splat cap, recordContent and qualityJson read them. Runtime
 * features are used only where the matching has flag is set, and a refused request is reported
 * without stopping the app.
 */
#include "app/XrApp.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "measure/JsonText.h"

namespace quest {
namespace {

// In Hz, and exclusive: a wish for 72 accepts 71.9 but not 72.5.
constexpr float kRefreshRateTolerance = 0.5f;

} // namespace

// Without announce the settings are applied all the same, but not counted, noted or logged as a
// change.
void XrApp::applyQualityLevel(bool announce) {
    const int level = quality_.governor.level();
    const PerfLevel& row = perfLevel(level);
    quality_.alphaCutoff = row.alphaCutoff;
    quality_.viewportScale = row.renderScale;
    // Has to be set before applySplatCap, which reads it. The viewport scale needs no call, as
    // recordContent reads it for each scene frame.
    quality_.splatCap = splatCapOf(row, config_.capScale);
    if (renderers_.scene) renderers_.scene->setAlphaCutoff(row.alphaCutoff);
    applySplatCap();
    applyFoveation();
    if (!announce) return;

    ++quality_.changes;
    noteEvent(mrd::format("quality %d", level));
    mrd::logInfo(
        "Quality level %d: foveation %d%s, alpha clip %.0f/255, viewport %.0f%%, splat cap %u",
        level, quality_.foveationLevel, eyes_.densityMaps ? "" : " (no density maps)",
        quality_.alphaCutoff * 255, quality_.viewportScale * 100, quality_.splatCap);
}

void XrApp::applyFoveation() {
    // The configured level is a lower bound: 2 configured and 1 from the quality level gives 2,
    // while 1 and 3 gives 3. A configured 0 turns foveation off whatever the quality level asks
    // for.
    const int level = std::max(config_.foveation, perfFoveationLevel(quality_.governor.level()));
    if (!xr_.has.foveation || config_.foveation == 0 || level == quality_.foveationLevel) return;

    XrFoveationLevelProfileCreateInfoFB levelInfo{
        .type = XR_TYPE_FOVEATION_LEVEL_PROFILE_CREATE_INFO_FB,
        .level = XrFoveationLevelFB(level),
        .dynamic = XR_FOVEATION_DYNAMIC_DISABLED_FB,
    };
    const XrFoveationProfileCreateInfoFB info{.type = XR_TYPE_FOVEATION_PROFILE_CREATE_INFO_FB,
                                              .next = &levelInfo};
    // Owned by this call, so the profile is destroyed on every way out, including a failed
    // swapchain update.
    mrd::Owned<XrFoveationProfileFB, PFN_xrDestroyFoveationProfileFB> profile;
    if (!checkXr(xr_.call.createFoveationProfile(xr_.session.get(), &info,
                                                 profile.put(xr_.call.destroyFoveationProfile)),
                 "xrCreateFoveationProfileFB")) {
        return;
    }
    const XrSwapchainStateFoveationFB state{.type = XR_TYPE_SWAPCHAIN_STATE_FOVEATION_FB,
                                            .profile = profile.get()};
    if (!checkXr(
            xr_.call.updateSwapchain(eyes_.swapchain.get(),
                                     reinterpret_cast<const XrSwapchainStateBaseHeaderFB*>(&state)),
            "xrUpdateSwapchainFB")) {
        return;
    }
    // Stored only after success, so a failed attempt is tried again the next time a quality level
    // is applied.
    quality_.foveationLevel = level;
    mrd::logInfo("Fixed foveation level %d set on the swapchain%s", level,
                 eyes_.densityMaps ? "" : " (no density maps: it changes nothing)");
}

// A plain scene is in spread order, so its first splats are an even sample of it.
void XrApp::applySplatCap() {
    // With a detail tree the cap isn't a limit on the first splats; the flag asks for the list to
    // be rebuilt instead.
    if (!lod_.tree.leaves.empty()) {
        lod_.rebuild = true;
    } else if (renderers_.scene) {
        renderers_.scene->setSplatLimit(splatLimit(sceneSplats(), quality_.splatCap));
    }
}

void XrApp::applyPerformanceSettings() {
    if (xr_.has.performanceSettings) {
        const auto request = [this](XrPerfSettingsDomainEXT domain, PerformanceLevel level) {
            checkXr(xr_.call.setPerformanceLevel(xr_.session.get(), domain,
                                                 XrPerfSettingsLevelEXT(level)),
                    "xrPerfSettingsSetPerformanceLevelEXT");
        };
        request(XR_PERF_SETTINGS_DOMAIN_CPU_EXT, config_.cpuLevel);
        request(XR_PERF_SETTINGS_DOMAIN_GPU_EXT, config_.gpuLevel);
    }
    if (xr_.has.refreshRate) {
        requestRefreshRate();
    } else {
        mrd::logWarning("No XR_FB_display_refresh_rate: the runtime picks the refresh rate");
    }
}

// Call only when xr_.has.refreshRate is set. If no rates come back, nothing matches and the
// current rate stays.
void XrApp::requestRefreshRate() {
    std::vector<float> rates;
    checkXr(enumerate(rates, {}, xr_.call.enumerateRefreshRates, xr_.session.get()),
            "xrEnumerateDisplayRefreshRatesFB");
    const float current = readRefreshRate();
    std::string offered;
    for (const float rate : rates) {
        offered += mrd::format(" %g", rate);
    }
    mrd::logInfo("Refresh rates offered:%s; current %g Hz", offered.c_str(), current);

    const auto match = std::ranges::find_if(rates, [this](float rate) {
        return std::abs(rate - config_.refreshHz) < kRefreshRateTolerance;
    });
    if (match == rates.end()) {
        mrd::logWarning("%g Hz is not offered; keeping %g Hz", config_.refreshHz, current);
    } else if (checkXr(xr_.call.requestRefreshRate(xr_.session.get(), *match),
                       "xrRequestDisplayRefreshRateFB")) {
        mrd::logInfo("Requested %g Hz", *match);
    }
}

// 0 stands for unknown, whether the extension is missing or the call failed.
float XrApp::readRefreshRate() const {
    float rate = 0;
    return xr_.has.refreshRate && XR_SUCCEEDED(xr_.call.getRefreshRate(xr_.session.get(), &rate))
               ? rate
               : 0;
}

// foveationLevel is the level last set with success, not the one wanted. alphaClip is a plain
// fraction here, while the log shows it out of 255: 0.01961 here is 5/255 there.
std::string XrApp::qualityJson() const {
    std::string msAtLevel;
    for (const double ms : quality_.msAtLevel) {
        appendElement(msAtLevel, formatFixed(ms, 0));
    }
    return JsonObject()
        .add("adaptive", formatBool(config_.adaptive))
        .add("level", std::to_string(quality_.governor.level()))
        .add("changes", std::to_string(quality_.changes))
        .add("msAtLevel", "[" + msAtLevel + "]")
        .add("foveationLevel", std::to_string(quality_.foveationLevel))
        .add("densityMap", formatBool(eyes_.densityMaps))
        .add("alphaClip", formatFixed(quality_.alphaCutoff, 5))
        .add("viewportScale", formatFixed(quality_.viewportScale, 2))
        .add("splatCap", std::to_string(quality_.splatCap))
        .text();
}

} // namespace quest
