/*
 * Makes the floating panels shown in the headset, fills them from the app's state and adds them to
 * the frame's compositor layers. Each panel can fail to be created on its own; it is then null and
 * the others carry on. The menu takes its content from a MenuState gathered here and its place
 * from the head pose. The status card is worked out afresh in addPanelLayers from the screen, the
 * scene and the time passed, so no other step has to take it down.
 */
#include "app/XrApp.h"

#include "base/Log.h"
#include "ui/Cards.h"
#include "ui/MenuPages.h"

namespace quest {
namespace {

constexpr float kMenuYawBesideRing = 0.8f;
constexpr double kViewingCardSeconds = 6;
constexpr double kTourStopCardSeconds = 5;

// Null after a failure, with the reason logged, so code that uses a panel has to test its pointer
// first.
template <class Panel>
std::unique_ptr<Panel> createOrWarn(mrd::ui::Painter* painter, const StatusPanel::Setup& setup,
                                    const char* warning) {
    auto panel = std::make_unique<Panel>(painter);
    std::string error;
    if (panel->create(setup, &error)) return panel;
    mrd::logWarning("%s: %s", warning, error.c_str());
    return nullptr;
}

} // namespace

void XrApp::createPanels() {
    const StatusPanel::Setup base{
        .session = xr_.session.get(),
        .physicalDevice = gpu_.physicalDevice,
        .device = gpu_.device.get(),
        .queueFamily = gpu_.queueFamily,
        .queue = gpu_.queue,
    };
    mrd::ui::Painter* painter = painter_.get();
    panels_.status =
        createOrWarn<StatusPanel>(painter, base.sized(kStatusPanelSize), "No status panel");
    panels_.menu = createOrWarn<MenuPanel>(painter, base, "No menu");
    panels_.teleportArc = createOrWarn<TeleportArc>(painter, base, "No teleport arc");
    panels_.hotspotPopup =
        createOrWarn<StatusPanel>(painter, base.sized(kHotspotPopupSize), "No hotspot popup");
    panels_.homeLabel = createOrWarn<StatusPanel>(painter, base.sized(kHomeLabelSize),
                                                  "No labels in the home space");
}

void XrApp::placeMenu() {
    // The request stays set until there is both a menu and a head pose, so losing tracking only
    // delays the placing.
    if (!ui_.placeMenu || !panels_.menu) return;
    const std::optional<mrd::Pose> head = locateHead(frame_.displayTime);
    if (!head) return;
    // On the home screen, with the home space shown, the menu is turned aside by
    // kMenuYawBesideRing; elsewhere the yaw is 0.
    panels_.menu->placeInFront(*head,
                               homeShown() && ui_.screen == Screen::Home ? kMenuYawBesideRing : 0);
    ui_.placeMenu = false;
}

void XrApp::updateMenu() {
    MenuPanel* menu = panels_.menu.get();
    if (!menu) return;
    // Without a head pose the menu isn't moved, but its content is still refreshed below.
    if (const auto head = locateHead(frame_.displayTime)) menu->follow(*head, frame_.dt);

    const MenuModel page = buildMenuModel(menuState(), &library_.page);
    if (page.shown) {
        menu->setContent(page);
    } else {
        menu->hide();
    }
}

// The result points into home_.card and scene_.portals.rows, so use it before either changes, as
// updateMenu does.
MenuState XrApp::menuState() const {
    MenuState state;
    state.screen = ui_.screen;

    state.homeShown = homeShown();
    state.homeAvailable = renderers_.home != nullptr;
    state.catalogCount = home_.catalog.size();
    // Having no feed counts as a failed catalogue. In that case catalogStatus isn't called and
    // catalogError keeps its default.
    state.catalogFailed =
        !feed_ || feed_->catalogStatus(&state.catalogError) == LookfarFeed::CatalogState::Failed;
    state.sortNewest = home_.sortNewest;

    state.card = &home_.card;
    state.cardPicture = home_.cardPicture;
    state.cardError = ui_.notice;
    state.portalQuestion = home_.portalTravel;
    if (feed_ && ui_.screen == Screen::OpeningScene) {
        LookfarFeed::SceneStatus status = feed_->sceneStatus();
        state.loadingText = std::move(status.message);
        state.loadingProgress = status.progress;
    }

    state.sceneShown = scene_.shown;
    state.sceneSource = scene_.source;
    state.snapTurnDegrees = ui_.snapTurnDegrees;
    state.hasSound = audio_.hasTrack() || audio_.hasSceneSounds();
    state.volume = audio_.volumePercent;
    state.hasTour = scene_.description.hasTour();
    state.followingTour = scene_.user.following();
    if (!scene_.portals.rows.empty()) state.portals = &scene_.portals.rows;
    state.portalPage = scene_.portals.page;
    if (start_.loaded) state.localSplats = start_.loaded->splats.count;
    state.localLoading = start_.fileExists && start_.loader.loading();

    state.captureAvailable = false;
    state.send = ui_.send;
    describeLibrary(state);
    return state;
}

// Back to front: the compositor doesn't sort them.
void XrApp::addPanelLayers() {
    XrSpace space = xr_.appSpace.get();
    const std::optional<mrd::Pose> head = locateHead(frame_.displayTime);
    if (panels_.menu && panels_.menu->shown()) panels_.menu->layers(space, head, frame_.layers);
    addArcLayers(head);
    appendLayer(frame_.layers, popupLayer());
    appendLayer(frame_.layers, homeLabelLayer(head));
    appendLayer(frame_.layers, updateStatusPanel());
}

const XrCompositionLayerBaseHeader* XrApp::updateStatusPanel() {
    StatusPanel* panel = panels_.status.get();
    if (!panel) return nullptr;

    // Giving way to a hotspot popup leaves statusFollow alone, unlike the case of an empty card
    // below.
    if (inScene() && scene_.hotspots.popupOpen()) {
        panel->hide();
        return nullptr;
    }
    const std::vector<StatusLine> card = statusCard();
    if (card.empty()) {
        panel->hide();
        // The next card appears straight ahead.
        panels_.statusFollow.placed = panels_.statusFollow.moving = false;
        return nullptr;
    }
    panel->showLines(card);
    return placeStatusPanel();
}

// Empty when there is nothing to tell.
std::vector<StatusLine> XrApp::statusCard() const {
    // The first match wins. A stop reached 0.5 s after the scene change hides the viewing card
    // until 5.5 s, and the viewing card then fills the time left up to 6 s.
    if (ui_.screen == Screen::SendScan && ui_.send.pairing()) return makePairingCardLines(ui_.send);
    if (ui_.screen != Screen::InScene) return {};
    if (std::vector<StatusLine> card = tourStopCard(); !card.empty()) return card;
    if (mrd::secondsSince(scene_.changeTime) >= kViewingCardSeconds) return {};
    return makeViewingCardLines(scene_.source == SceneSource::Scan, sceneSplats(),
                                !scene_.description.waypoints.empty());
}

// For a stop reached lately, unless the user has been to the menu since.
std::vector<StatusLine> XrApp::tourStopCard() const {
    const int index = scene_.user.currentStop();
    const mrd::Clock::time_point reached = scene_.user.stopChangeTime();
    // This also keeps kNoStop from being used as an index into the waypoints below.
    if (index == mrd::kNoStop || reached <= scene_.changeTime ||
        mrd::secondsSince(reached) >= kTourStopCardSeconds) {
        return {};
    }
    const std::vector<mrd::Waypoint>& stops = scene_.description.waypoints;
    const mrd::Waypoint& stop = stops[index];
    // Stops count from 0 but are shown from 1: index 0 of 5 stops gives 1 and 5. A hidden name
    // leaves the stop's text in place.
    return makeTourStopLines(uint32_t(index + 1), int32_t(stops.size()),
                             stop.hideNameInViewer ? "" : stop.name, stop.text);
}

// Call only with a status panel present, as updateStatusPanel does. When the head can't be
// located, the last followed pose still serves; if there is none, the card is fixed to the view
// instead of the app space.
const XrCompositionLayerBaseHeader* XrApp::placeStatusPanel() {
    PanelFollow& follow = panels_.statusFollow;
    if (const auto head = locateHead(frame_.displayTime)) {
        follow.update(head->position, head->forward(), frame_.dt, false);
    }
    return follow.placed ? panels_.status->layerAt(xr_.appSpace.get(), follow.pose())
                         : panels_.status->layer(xr_.viewSpace.get());
}

} // namespace quest
