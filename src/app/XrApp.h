#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/AudioState.h"
#include "app/Config.h"
#include "app/HandTracking.h"
#include "app/HeadsetState.h"
#include "app/Host.h"
#include "app/InputState.h"
#include "app/MeasureState.h"
#include "app/ScanJobs.h"
#include "app/ViewerState.h"
#include "gallery/LookfarFeed.h"

namespace quest {

struct MenuState;

/// The application: it owns the headset session and everything shown in it, and conducts the
/// libraries that do the work. Only the main thread uses it; other threads leave their results in
/// records that the frame polls. Its methods lie in one file for each concern.
class XrApp {
public:
    /// Without `http` there is no gallery and no sound.
    XrApp(std::unique_ptr<mrd::ui::Painter> painter, std::unique_ptr<mrd::Http> http, Config config,
          std::string dataFolder, const Host& host);
    ~XrApp();
    XrApp(const XrApp&) = delete;
    XrApp& operator=(const XrApp&) = delete;

    /// Before start. Neither is used until a scene has something to play.
    void setAudio(std::unique_ptr<mrd::audio::Output> output,
                  std::unique_ptr<mrd::audio::Decoder> decoder);

    /// Before start. Either or both may be empty.
    void setStartScene(std::string sceneId, std::string sceneFile);

    /// Brings the headset up. False, with the reason logged, when the viewer can't run at all;
    /// anything it can do without is left out with a warning.
    bool start();

    /// Follows the runtime's events, and sets `quit` when the program must end.
    void pollEvents(bool& quit);

    bool sessionRunning() const { return xr_.running; }

    /// Runs one frame of a running session. False when the runtime refused to start one.
    bool frame();

    void writeFrameMeter();

private:
    using ProjectionViews = std::array<XrCompositionLayerProjectionView, kEyeCount>;
    using EyeViews = std::array<XrView, kEyeCount>;

    /// What the projection layer shows.
    enum class Content { Scene, Home, Grey };

    // XrApp.cpp: start and end
    bool bringUpHeadset();
    void startOptionalParts();
    void showFirstScreen();
    void runReview();
    std::string dataPath(const char* name) const { return dataFolder_ + "/" + name; }

    /// Both log a failure under the call's name, and note one that must end the program.
    bool checkXr(XrResult result, const char* call);
    bool checkVk(VkResult result, const char* call);
    std::string resultText(XrResult result) const;

    // XrAppInstance.cpp: the OpenXR instance and the headset's properties
    bool createInstance();
    bool chooseExtensions(ExtensionChoice& extensions);
    bool fetchFunctions();
    bool getSystem();
    void readSystemProperties();
    bool chooseEyeSize();
    void chooseBlendMode();

    // XrAppDevice.cpp: the Vulkan device, the session and its spaces
    bool createVulkanDevice();
    bool createVulkanInstance();
    bool choosePhysicalDevice();
    XrResult createLogicalDevice(VkResult& vulkanResult);
    bool createSession();
    bool createSpace(XrReferenceSpaceType type, OwnedSpace& space, const char* call);

    // XrAppSwapchain.cpp: the eye images
    bool createSwapchain(bool withDensityMaps);
    bool trySwapchain(const SwapchainFormat& format, bool withDensityMaps);
    void logSwapchainFormat() const;
    bool createEyeImages(bool withDensityMaps, std::string* problem);

    // XrAppEvents.cpp: the session's states
    void handleEvent(const XrEventDataBuffer& event, bool& quit);
    void changeSessionState(XrSessionState state, bool& quit);
    bool beginSession();
    void endSession();
    void requestBoundary();

    // XrAppFrame.cpp: the frame's order
    void takeFinishedWork();
    bool waitFrame();
    double msUntilDisplay() const; ///< negative when the runtime can't tell
    bool beginFrame();
    void update();
    void endFrame(bool shouldRender);
    std::optional<Content> projectionContent() const;
    std::optional<mrd::Pose> locateHead(XrTime time) const;

    // XrAppProjection.cpp: drawing the eyes
    bool createCommandResources();
    bool createTimestampPool();
    void createRenderers();
    void chooseColourPath();
    bool renderProjection(XrTime time, ProjectionViews& views, Content content);
    std::optional<EyeViews> locateEyes(XrTime time);
    bool reclaimSlot(FrameRing::Slot& slot);
    void readTimestamps(const FrameRing::Slot& slot);
    const EyeImage* acquireEyeImage();
    std::optional<mrd::RenderRegion> recordAndSubmit(FrameRing::Slot& slot, const EyeImage& image,
                                                     const EyeViews& eyes, Content content);
    std::optional<mrd::RenderRegion> recordContent(const FrameRing::Slot& slot,
                                                   const EyeImage& image, const EyeViews& eyes,
                                                   Content content);
    bool recordScene(const FrameRing::Slot& slot, const mrd::FrameTarget& target,
                     const EyeViews& eyes);
    bool recordHome(const FrameRing::Slot& slot, const mrd::FrameTarget& target,
                    const EyeViews& eyes);

    // XrAppInput.cpp: controllers and hands
    bool createActions();
    bool createAction(XrActionType type, const char* name, const char* localizedName,
                      bool bothHands, XrAction& action);
    bool suggestBindings();
    void createAimSpaces();
    void syncInput();
    void readControllers();
    void readHands();
    void buzz(Pointer pointer, Pulse pulse); ///< nothing for a hand

    // XrAppQuality.cpp: trading quality for speed
    void applyQualityLevel(bool announce);
    void applyFoveation();
    void applySplatCap();
    void applyPerformanceSettings();
    void requestRefreshRate();
    float readRefreshRate() const;
    std::string qualityJson() const;

    // XrAppTiming.cpp: measuring frames
    void markStep(FrameProfile::Step step);
    void profileFrame(XrTime displayTime);
    void sampleFrameTiming(XrTime displayTime);
    XrTime runtimeTimeNow() const; ///< 0 when the runtime can't tell
    XrTime displayTimeNow() const;
    void noteEvent(std::string text);

    // XrAppScene.cpp: handing scenes to the renderer
    bool uploadScene(const mrd::SplatSet& splats, const mrd::Mat4& model, SceneSource source,
                     std::string* error);
    void dropScene();
    void showScene();
    void pollLocalScene();
    void uploadLocalScene();
    void pollLookfarScene();
    void openLookfarScene(mrd::FetchedScene& scene);
    /// `head` is located before the upload, which can outlast the 50 ms of past poses that a
    /// runtime has to keep.
    void placeAtStart(const mrd::FetchedScene& scene, const std::optional<mrd::Pose>& head);
    void useLodTree(mrd::LodTree tree, const mrd::Mat4& model, uint32_t budget);
    void updateLodList(mrd::Vec3 eye);
    uint32_t sceneSplats() const;

    // XrAppNavigation.cpp: moving through a scene
    bool inScene() const { return scene_.shown && ui_.screen == Screen::InScene; }
    bool aiming() const { return scene_.press && scene_.press->aiming; }
    void setupNavigation(const mrd::SplatSet& splats, const mrd::Mat4& model);
    void startSurfaceBuild(mrd::SplatArray<float> positions, mrd::SplatArray<float> colours,
                           const mrd::Mat4& model);
    void takeSurface();
    void updateLocomotion(XrTime time, float dt);
    void aimTeleport(const mrd::Pose& head);
    std::optional<SelectPress> beginPress(const mrd::Pose& head) const;
    void finishPress(const SelectPress& press, const mrd::Pose& head);
    void addArcLayers(const std::optional<mrd::Pose>& head);
    void snapTurn(const mrd::Pose& head);
    void toggleSnapTurn();
    void stepTour(const mrd::Pose& head);
    void goToTourStop(int index, const mrd::Pose& head);
    bool followTour(XrTime time); ///< true when the tour now plays

    // XrAppHotspots.cpp: hotspots and portals
    void readSceneDocument(mrd::FetchedScene& scene);
    void updateHotspots(XrTime time);
    mrd::Pointed pick(const InputSource& source, const mrd::Pose& head) const;
    void updateHover(const mrd::Pose& head);
    void activateHotspot(int index, const mrd::Pose& head);
    void teleportTo(const mrd::TeleportTarget& target, const mrd::Pose& head);
    void openPopup(int index, const mrd::Pose& head);
    void closePopup(const char* reason);
    const XrCompositionLayerBaseHeader* popupLayer();
    void listPortals();
    void onPortalButton(MenuButton button);
    bool walkIntoPortal(const mrd::Pose& head);
    void activatePortal(int index);
    void enterPortal(int index);
    void selectPortalCard(const mrd::Portal& portal);

    // XrAppAudio.cpp: a gallery scene's sounds and the background track
    bool startAudio();
    void stopAudio();
    void setVolume(int percent);
    void stepVolume();
    void pauseAudioWhileHidden();
    void loadSceneSounds();
    void clearSceneSounds();
    void loadBackgroundTrack();
    void stopBackgroundTrack(const char* reason);
    void updateAudio(XrTime time, float dt);
    bool takeLoadedSounds(); ///< false when the budget refused one

    // XrAppHome.cpp: the carousel and its cards
    bool homeShown() const;
    void updateHome(XrTime time, float dt);
    void feedCarousel();
    int32_t pointAtCarousel(float dt);
    void labelCard(int32_t card, const std::optional<mrd::Pose>& head);
    void hideHomeLabel();
    const XrCompositionLayerBaseHeader* homeLabelLayer(const std::optional<mrd::Pose>& head);
    void rebuildHomeCards();
    void selectCard(const std::string& sceneId, const std::string& fallbackTitle);
    void openCard(int32_t index);
    void openCardScene();

    // XrAppPanels.cpp: what the panels show
    void createPanels();
    void placeMenu();
    void updateMenu();
    MenuState menuState() const;
    void addPanelLayers();
    const XrCompositionLayerBaseHeader* updateStatusPanel();
    std::vector<StatusLine> statusCard() const;
    std::vector<StatusLine> tourStopCard() const;
    const XrCompositionLayerBaseHeader* placeStatusPanel();

    // XrAppMenu.cpp: screens and buttons
    void setScreen(Screen screen);
    void goBack();
    void hideMenu();
    void onMenuKey();
    void pointAtMenu();
    void onMenuButton(MenuButton button);
    void onSceneButton(MenuButton button);
    void onGalleryButton(MenuButton button);
    void leaveCard();

    // XrAppScans.cpp: the scan library
    void onScanButton(MenuButton button);
    void describeLibrary(MenuState& state) const;
    void refreshScanList();
    void pollScanJobs();
    void pollScanList();
    void startScanThumbnails();
    void pollScanThumbnails();
    bool canDeleteScan(const std::string& name) const { return library_.jobs.canDelete(name); }
    void deleteSelectedScan();
    void pollScanDelete();
    bool canRenameScan(const std::string& name) const { return library_.jobs.canRename(name); }
    void renameSelectedScan(const std::string& title);
    void pollScanRename();
    void startScanLoad(const std::string& name);
    void cancelScanLoad();
    void pollScanLoad();

    // XrAppBench.cpp: bench mode
    void stepBench();
    void benchNextScene();
    void benchPollDownload();
    void benchUploadStep();
    void benchRecordStep();
    void benchFailStep(const std::string& error);
    void benchFinish();
    void benchSampleFrame(double intervalMs);
    void benchTurn(XrTime time, float dt);
    std::string benchEntry() const;
    std::string benchStepJson() const;
    bool writeBench(bool done);

    // Members go in reverse order: the threads' owners, then what is made of GPU and runtime
    // objects, the runtime, the GPU, and last the painter, which panels and jobs borrow.
    const Config config_;
    const std::string dataFolder_;
    const Host host_;
    const std::unique_ptr<mrd::ui::Painter> painter_;

    GpuState gpu_;
    XrState xr_;
    ControllerActions actions_;
    EyeSwapchain eyes_;
    FrameRing ring_;
    Renderers renderers_;
    std::unique_ptr<HandTracking> hands_; ///< null without hand tracking
    Panels panels_;

    FrameState frame_;
    InputState input_;
    ScreenState ui_;
    StartState start_;
    SceneState scene_;
    LodState lod_;
    HomeState home_;
    TimingState timing_;
    QualityState quality_;
    BenchState bench_;

    std::unique_ptr<LookfarFeed> feed_; ///< null without an HTTP client
    ScanLibraryState library_;
    AudioState audio_;
};

} // namespace quest
