#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/InputState.h"
#include "app/NavigationState.h"
#include "base/Clock.h"
#include "gallery/Catalog.h"
#include "gallery/HomeSpace.h"
#include "gallery/ThumbnailAtlas.h"
#include "render/HomeRenderer.h"
#include "render/SrgbResolve.h"
#include "splat/Lod.h"
#include "splat/SceneLoader.h"
#include "ui/MenuPanel.h"
#include "ui/Screen.h"
#include "ui/SendStatus.h"
#include "ui/TeleportArc.h"

// The application's records of what the user sees and does.
namespace quest {

/// Each is null when it couldn't be made, or isn't needed.
struct Renderers {
    VkFormat format = VK_FORMAT_UNDEFINED; ///< what the scene and the home space are drawn in
    std::unique_ptr<mrd::SrgbResolve> resolve;
    std::unique_ptr<mrd::Renderer> scene;
    std::unique_ptr<mrd::HomeRenderer> home;
};

/// Each is null when it couldn't be made.
struct Panels {
    std::unique_ptr<StatusPanel> status;
    PanelFollow statusFollow{.startAngle = 25, .startDist = 0.5f};
    std::unique_ptr<MenuPanel> menu;
    std::unique_ptr<TeleportArc> teleportArc;
    std::unique_ptr<StatusPanel> hotspotPopup;
    std::unique_ptr<StatusPanel> homeLabel;
};

struct ScreenState {
    Screen screen = Screen::Home;
    std::string notice;    ///< why the last scene or scan didn't open
    bool placeMenu = true; ///< at the next frame that can locate the head
    Pointer pointer = kRightController;
    MenuButton hovered = MenuButton::None;
    mrd::Clock::time_point lastMenuPress;
    int snapTurnDegrees = 0;
    mrd::nav::SnapTurn snapTurn;
    SendStatus send{.step = SendStep::Unavailable}; ///< only the headset edition sends scans
};

/// The scene that the renderer holds.
struct SceneState {
    SceneSource source = SceneSource::None;
    bool shown = false;                ///< it is on view in place of the home space
    mrd::Clock::time_point changeTime; ///< when the user last entered or left it
    mrd::SceneDescription description; ///< empty for all but a gallery scene
    mrd::nav::Traveller user;
    SurfaceState surface;
    std::optional<SelectPress> press;
    HotspotState hotspots;
    PortalState portals;
};

/// The draw list of a scene with levels of detail, which follows the eye.
struct LodState {
    mrd::LodTree tree; ///< without leaves for any other scene
    mrd::Mat4 model;
    uint32_t budget = 0;
    bool rebuild = false; ///< even if the choice of levels is the same
    std::vector<int32_t> choice;
    std::vector<uint32_t> indices;
    mrd::Clock::time_point lastUpdate;
};

/// What the command line named, and the scene file that loads in the background.
struct StartState {
    std::string sceneId;
    std::string sceneFile;
    SceneLoader loader;
    bool fileExists = false;
    bool showWhenLoaded = false;
    std::unique_ptr<LocalScene> loaded;
};

struct HomeState {
    HomeSpace space;
    bool placed = false; ///< in front of the head, since the home screens were last entered
    mrd::HomeParams params;

    std::vector<CatalogEntry> catalog;
    bool sortNewest = false;
    ThumbnailAtlas atlas;
    mrd::Clock::time_point lastThumbnailUpdate;

    int32_t previousHover = kNoCard;
    bool dragLatch = false; ///< a press that began beside the cards is still held
    int32_t labelledCard = kNoCard;
    mrd::Pose labelPose;

    CatalogEntry card;         ///< on the card screen, or being opened
    std::string cardPicture;   ///< its name with the painter; empty for none
    bool portalTravel = false; ///< that scene lies behind a portal of the one shown
};

} // namespace quest
