/*
 * Brings a scene's hotspots and portals to life. readSceneDocument moves the description into
 * scene_ and builds the portal list from it; updateHotspots then runs each frame, first testing
 * for a portal walked into, then refreshing hover and markers. Hotspots, portals and stops are
 * referred to by index into that description, so hover and popup are dropped when the scene
 * closes. A portal reuses the home card path: it selects the target as home_.card and opens it
 * from there.
 */
#include "app/XrApp.h"

#include <algorithm>
#include <utility>

#include "base/Log.h"
#include "content/SceneQueries.h"
#include "gallery/FetchedScene.h"
#include "ui/Cards.h"

namespace quest {
namespace {

constexpr Pulse kMarkerHoverPulse{0.01f, 0.25f};
constexpr Pulse kPortalPulse{0.05f, 0.6f};

// Here count is how many were dropped and bound the limit: a bound of 50 with a count of 3 reads
// as over 50, 3 left out.
void logLeftOut(const mrd::LeftOut& leftOut) {
    const struct {
        size_t count, bound;
        const char* what;
    } lists[] = {
        {leftOut.stops, mrd::kMaxStops, "stops"},
        {leftOut.stopSounds, mrd::kMaxStopSounds, "stop sounds"},
        {leftOut.hotspots, mrd::kMaxHotspots, "hotspots"},
        {leftOut.triggerGroups, mrd::kMaxTriggerGroups, "trigger groups"},
        {leftOut.portals, mrd::kMaxPortals, "portals"},
        {leftOut.emitters, mrd::kMaxEmitters, "sound emitters"},
    };
    for (const auto& list : lists) {
        if (list.count > 0) {
            mrd::logWarning("Lookfar scene: over %zu %s; %zu left out", list.bound, list.what,
                            list.count);
        }
    }
}

} // namespace

void XrApp::readSceneDocument(mrd::FetchedScene& scene) {
    // An unreadable document isn't fatal: the scene goes on without a tour, hotspots or portal
    // rows from it.
    if (!scene.descriptionError.empty()) {
        mrd::logWarning("Lookfar scene: no tour or hotspots read: %s",
                        mrd::printable(scene.descriptionError).c_str());
        return;
    }
    mrd::SceneDescription& description = scene_.description;
    // After the move the content belongs to scene_, so the log, the left-out counts and
    // listPortals must read it there.
    description = std::move(scene.description);
    mrd::logInfo("Lookfar scene: %zu stops, %zu views, %zu hotspots, %zu portals",
                 description.waypoints.size(), description.views.size(),
                 description.hotspots.size(), description.portals.size());
    logLeftOut(description.leftOut);
    listPortals();
}

void XrApp::updateHotspots(XrTime time) {
    HotspotState& hotspots = scene_.hotspots;
    // Emptied before the early returns, so that none of them leaves the last frame's markers up.
    hotspots.markers.clear();
    if (!scene_.shown) {
        hotspots.hovered = {};
        closePopup("the scene closed");
        return;
    }
    const std::optional<mrd::Pose> head = locateHead(time);
    // Entering a portal ends the update, since hover and markers of the scene being left no longer
    // matter.
    if (!head || walkIntoPortal(*head)) return;

    // Comes before the markers, which are given the marker hovered in this same frame.
    updateHover(*head);
    hotspots.markers.update(scene_.description, scene_.user.eye(*head), scene_.surface.hitTest(),
                            hotspots.hovered, hotspots.popup);
}

// A portal wins over a hotspot, even a nearer one.
mrd::Pointed XrApp::pick(const InputSource& source, const mrd::Pose& head) const {
    if (!source.active) return {};
    // The aim goes through scene_.user, as the eye position does, so that the ray is in the same
    // terms as the markers it is tested against.
    const auto [origin, direction] = scene_.user.ray(source.aim);
    const int portal = scene_.description.pickPortal(origin, direction);
    if (portal != mrd::kNoPortal) return {.portal = portal};
    return {.hotspot = scene_.description.pickHotspot(scene_.user.eye(head), origin, direction)};
}

void XrApp::updateHover(const mrd::Pose& head) {
    // During a press the hover stays with the controller that began it, even if the other one has
    // become the pointer.
    const Pointer pointer = scene_.press ? scene_.press->pointer : ui_.pointer;
    const mrd::Pointed hovered =
        inScene() && !aiming() ? pick(input_.sources[pointer], head) : mrd::Pointed{};
    // Pulses on reaching a different marker; staying on one or leaving it is silent.
    if (hovered && hovered != scene_.hotspots.hovered) buzz(ui_.pointer, kMarkerHoverPulse);
    scene_.hotspots.hovered = hovered;
}

// A click sounds and teleports first, whatever then happens to the popup. The index must be valid
// for the current description.
void XrApp::activateHotspot(int index, const mrd::Pose& head) {
    const mrd::Hotspot& hotspot = scene_.description.hotspots[index];
    mrd::logInfo("Hotspot: %s",
                 mrd::printable(hotspot.title.empty() ? hotspot.id : hotspot.title).c_str());
    if (audio_.sceneAudio) audio_.sceneAudio->onHotspotClicked(index);
    teleportTo(hotspot.teleport, head);

    // A second click on the same hotspot closes its popup. One with nothing to show closes another
    // hotspot's popup, if open, rather than leaving it up beside the wrong marker.
    if (scene_.hotspots.popup == index) {
        closePopup("its hotspot again");
    } else if (hotspot.title.empty() && hotspot.information.empty() && !hotspot.hasMedia()) {
        closePopup("a hotspot with nothing to show");
        buzz(kRightController, kConfirmPulse);
    } else if (panels_.hotspotPopup) {
        openPopup(index, head);
        buzz(kRightController, kConfirmPulse);
    }
}

void XrApp::teleportTo(const mrd::TeleportTarget& target, const mrd::Pose& head) {
    using Kind = mrd::TeleportTarget::Kind;
    const std::optional<mrd::ViewPose> pose = scene_.description.resolveTarget(target);
    // A hotspot whose target resolves to no place doesn't teleport, and the click carries on with
    // the popup.
    if (!pose) return;

    // Ended before either kind of move, or following could carry the user away from the target
    // again.
    scene_.user.stopFollowing("a hotspot");
    if (target.kind == Kind::Waypoint) return goToTourStop(target.waypoint, head);
    scene_.user.jumpTo(*pose, head);
    timing_.restart = true;
    // A fraction is a place along the tour rather than a stop, so the stop that belongs to it is
    // looked up and marked as reached.
    if (target.kind == Kind::Fraction) {
        scene_.user.reachStop(scene_.description.waypointAt(target.fraction));
    }
}

// The caller must make sure that the panel exists, as activateHotspot does.
void XrApp::openPopup(int index, const mrd::Pose& head) {
    const mrd::Hotspot& hotspot = scene_.description.hotspots[index];
    panels_.hotspotPopup->clear(); // or the last hotspot's text could stay up
    panels_.hotspotPopup->showLines(
        makeHotspotCardLines(hotspot.title, hotspot.information, hotspot.hasMedia()));
    scene_.hotspots.popup = index;
    // Fixed once from the head at opening. popupLayer reuses it each frame, so the popup stays put
    // while the user looks around.
    scene_.hotspots.popupPose = mrd::popupPose(head);
}

void XrApp::closePopup(const char* reason) {
    // Lets callers close without asking first, and keeps the panel from being touched when no
    // popup was opened.
    if (!scene_.hotspots.popupOpen()) return;
    scene_.hotspots.popup = mrd::kNoHotspot;
    panels_.hotspotPopup->hide();
    mrd::logInfo("Hotspot: popup closed (%s)", reason);
}

const XrCompositionLayerBaseHeader* XrApp::popupLayer() {
    if (!inScene() || !scene_.hotspots.popupOpen()) return nullptr;
    return panels_.hotspotPopup->layerAt(xr_.appSpace.get(), scene_.hotspots.popupPose);
}

// The list always says where the user is.
void XrApp::listPortals() {
    PortalState& list = scene_.portals;
    // rows and rowPortals run in parallel: the row at one place belongs to the portal index at the
    // same place. If the menu gives portals 2 and 0 and neither is the current scene, rowPortals
    // ends as kNoPortal, 2, 0, with the user's own scene on top.
    list.rowPortals = mrd::portalMenu(scene_.description);
    for (const int index : list.rowPortals) {
        const mrd::Portal& portal = scene_.description.portals[index];
        list.rows.push_back({portal.targetSceneName.empty() ? "Untitled" : portal.targetSceneName,
                             portal.isCurrentScene});
    }
    // A scene without portals keeps an empty list instead of a lone row for itself.
    if (list.rows.empty() || std::ranges::any_of(list.rows, &PortalRow::current)) return;
    const std::string& name = home_.card.name;
    list.rows.insert(list.rows.begin(), {name.empty() ? "This scene" : name, true});
    list.rowPortals.insert(list.rowPortals.begin(), mrd::kNoPortal);
}

void XrApp::onPortalButton(MenuButton button) {
    PortalState& list = scene_.portals;
    // The paging keeps this within the list. With 7 rows and, say, 4 to a page, the next button
    // goes from row 0 to row 4 and then stops, because 4 + 4 is past the end.
    const size_t firstRow = list.page * kRowsPerPage;
    if (button == MenuButton::Portals) {
        list.page = 0;
        setScreen(Screen::ScenePortals);
    } else if (button == MenuButton::PreviousPortals && list.page > 0) {
        --list.page;
    } else if (button == MenuButton::NextPortals && firstRow + kRowsPerPage < list.rows.size()) {
        ++list.page;
    } else if (const auto place = buttonIndex(button, MenuButton::FirstPortalRow, kRowsPerPage);
               place && ui_.screen == Screen::ScenePortals &&
               firstRow + *place < list.rows.size()) {
        // place counts within the page, so the second button on a page starting at row 4 means row
        // 5. The test above ignores buttons past the last row.
        activatePortal(list.rowPortals[firstRow + *place]);
    }
}

// Such a portal doesn't ask: the user is already through it.
bool XrApp::walkIntoPortal(const mrd::Pose& head) {
    if (!inScene()) return false;
    // Works from both the eye and the floor beneath it. The true returned after a hit tells
    // updateHotspots to stop there.
    const int index = scene_.portals.triggers.update(scene_.description, scene_.user.eye(head),
                                                     scene_.user.floorY(head));
    if (index == mrd::kNoPortal) return false;
    enterPortal(index);
    return true;
}

void XrApp::activatePortal(int index) {
    // The row that listPortals adds for the user's own scene carries kNoPortal, so pressing it
    // does nothing.
    if (index == mrd::kNoPortal) return;
    const mrd::Portal& portal = scene_.description.portals[index];
    if (portal.isCurrentScene) return;
    // Asks only when the portal wants it and has a name to ask about; a nameless one is entered at
    // once.
    if (!portal.confirmNavigation || portal.targetSceneName.empty()) return enterPortal(index);

    selectPortalCard(portal);
    ui_.notice.clear();
    mrd::logInfo("Portal: asking before %s", mrd::printable(portal.targetSceneId).c_str());
    setScreen(Screen::SceneCard);
}

// The id is the document's, unchecked: the feed refuses one that is no scene id.
void XrApp::enterPortal(int index) {
    const mrd::Portal& portal = scene_.description.portals[index];
    // Must come before openCardScene, which requests whatever home_.card holds and checks
    // portalTravel to decide about the background track.
    selectPortalCard(portal);
    scene_.user.stopFollowing("a portal");
    closePopup("a portal");
    mrd::logInfo("Portal: to %s (%s)", mrd::printable(portal.targetSceneId).c_str(),
                 mrd::printable(portal.targetSceneName).c_str());
    buzz(kRightController, kPortalPulse);
    openCardScene();
}

void XrApp::selectPortalCard(const mrd::Portal& portal) {
    selectCard(portal.targetSceneId, portal.targetSceneName);
    // Set after selectCard, which leaves it alone. It stays true until openCard picks a card from
    // the ring.
    home_.portalTravel = true;
    ui_.placeMenu = true;
}

} // namespace quest
