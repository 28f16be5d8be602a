/*
 * Builds the application, brings it up in stages and takes it down again. The constructor makes
 * what needs no headset; start() then runs the stages that the viewer can't do without, and after
 * them the optional ones. The destructor ends background work before the GPU objects go. The two
 * check functions turn failed calls into log lines and set the flags for a lost session, instance
 * or device.
 */
#include "app/XrApp.h"

#include <utility>

#include "base/Files.h"
#include "base/Log.h"
#include "measure/Review.h"

namespace quest {

XrApp::XrApp(std::unique_ptr<mrd::ui::Painter> painter, std::unique_ptr<mrd::Http> http,
             Config config, std::string dataFolder, const Host& host)
    : config_(std::move(config)),
      dataFolder_(std::move(dataFolder)),
      host_(host),
      painter_(std::move(painter)),
      hands_(makeHandTracking()),
      ui_{.snapTurnDegrees = config_.snapTurn},
      start_{.loader = SceneLoader(host.makeDecoder(0, 0))},
      timing_(config_.refreshHz) {
    if (!http) {
        mrd::logWarning("No HTTP: Lookfar is unavailable");
        return;
    }
    makeDirectories(dataPath("lookfar"));
    feed_ =
        std::make_unique<LookfarFeed>(std::move(http), host_.makeDecoder(0, 0), host_.removeTree,
                                      host_.freeSpace, dataPath("lookfar/scene"), config_.budget);
    feed_->requestCatalog();
}

XrApp::~XrApp() {
    // Has to come before feed_.reset(), which would take the HTTP client from under the sound
    // loader.
    stopAudio();
    library_.jobs = {};
    feed_.reset();
    // Members are destroyed after this body, and Vulkan objects must not be destroyed while the
    // GPU still uses them. The device is null if the bring-up failed early or never ran.
    if (gpu_.device) vkDeviceWaitIdle(gpu_.device.get());
}

void XrApp::setStartScene(std::string sceneId, std::string sceneFile) {
    start_.sceneId = std::move(sceneId);
    start_.sceneFile = std::move(sceneFile);
}

bool XrApp::start() {
    // The scene file loads while the headset comes up.
    const std::string scenePath =
        start_.sceneFile.empty() ? dataPath("scene.sog") : start_.sceneFile;
    if (!config_.bench) {
        start_.loader.start(scenePath, dataPath("scene-model.txt"), dataPath("selftest"));
    }
    if (!bringUpHeadset()) return false;

    startOptionalParts();
    start_.fileExists = pathExists(scenePath);
    refreshScanList();
    showFirstScreen();
    scene_.changeTime = mrd::Clock::now();
    return true;
}

bool XrApp::bringUpHeadset() {
    // The && chain stops at the first failure. If a swapchain with density maps can't be made, a
    // plain one is tried before giving up.
    return createInstance() && getSystem() && createVulkanDevice() && createSession() &&
           ((gpu_.densityMapsPossible && createSwapchain(true)) || createSwapchain(false)) &&
           createCommandResources();
}

void XrApp::startOptionalParts() {
    if (!createActions()) {
        actions_ = {};
        mrd::logWarning("No controller input: only hands can use the menu");
    }
    if (!hands_->create(xr_.instance.get(), xr_.system, xr_.session.get())) hands_.reset();
    createPanels();
    if (config_.review) runReview();
    createRenderers();
    quality_.governor = PerfGovernor(config_.quality);
    applyQualityLevel(false);
}

void XrApp::showFirstScreen() {
    // Bench mode wins over a start scene. A scene id without a feed falls through to the last
    // branch.
    if (config_.bench) {
        bench_.enter(BenchPhase::NextScene);
        setScreen(Screen::InScene);
    } else if (!start_.sceneId.empty() && feed_) {
        home_.card = {.id = start_.sceneId};
        openCardScene();
    } else {
        start_.showWhenLoaded = !start_.sceneFile.empty();
    }
}

void XrApp::runReview() {
    writeReview(*painter_, dataPath("review"));
}

bool XrApp::checkXr(XrResult result, const char* call) {
    if (XR_SUCCEEDED(result)) return true;
    mrd::logError("%s failed: %s", call, resultText(result).c_str());
    if (result == XR_ERROR_SESSION_LOST || result == XR_ERROR_INSTANCE_LOST) xr_.lost = true;
    return false;
}

bool XrApp::checkVk(VkResult result, const char* call) {
    // Stricter than checkXr, which accepts every non-negative code: here VK_TIMEOUT or
    // VK_SUBOPTIMAL_KHR counts as a failure too.
    if (result == VK_SUCCESS) return true;
    mrd::logError("%s failed: VkResult %d", call, result);
    if (result == VK_ERROR_DEVICE_LOST) gpu_.failed = true;
    return false;
}

std::string XrApp::resultText(XrResult result) const {
    char name[XR_MAX_RESULT_STRING_SIZE] = {};
    // xrResultToString needs an instance, so a failure before there is one is given by number,
    // such as "XrResult -2".
    if (xr_.instance && XR_SUCCEEDED(xrResultToString(xr_.instance.get(), result, name)))
        return name;
    return mrd::format("XrResult %d", result);
}

} // namespace quest
