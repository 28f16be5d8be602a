/*
 * Builds the first menu page from the app's state. The lines and the hint depend on whether the
 * gallery is shown; then come the gallery's or the scene's buttons, the scan buttons and the local
 * scene, in the order in which the menu layout fills its rows. Half-width entries therefore have
 * to follow each other in pairs, or a space stays empty beside the odd one. What comes first
 * decides whether the scan buttons must share a row.
 */
#include "ui/HomePage.h"

#include <algorithm>

#include "ui/PageParts.h"
#include "ui/TextFormat.h"

namespace quest {
namespace {

constexpr size_t kMaxCatalogLines = 3;
constexpr int32_t kFineSnapTurnDegrees = 30;
constexpr int32_t kFullVolume = 100;

// From this many options on they take two rows, and the scan buttons share one to make room.
constexpr size_t kManySceneOptions = 3;

bool galleryUnreachable(const MenuState& state) {
    return state.homeShown && state.catalogCount == 0 && state.catalogFailed;
}

// Scenes already listed win over a failure, so an error doesn't hide them.
std::vector<std::string> catalogLines(const MenuState& state) {
    if (state.catalogCount > 0) {
        return {mrd::format("%zu scenes from Lookfar. Point at one to open it.",
                            size_t(state.catalogCount))};
    }
    if (!state.catalogFailed) return {"Finding scenes on Lookfar…"};

    std::vector<std::string> lines = wrapWords(
        state.catalogError.empty() ? "No connection from Java." : state.catalogError, kPageColumns);
    lines.insert(lines.begin(), "Couldn't reach Lookfar.");
    // The heading counts towards the three lines, which leaves two for the error. The minimum
    // keeps a shorter list from being padded with empty lines.
    lines.resize(std::min(lines.size(), kMaxCatalogLines));
    return lines;
}

void addGallery(MenuModel& page, const MenuState& state) {
    page.lines = catalogLines(state);
    page.entries.push_back({.id = MenuButton::SortFeatured,
                            .label = "Featured",
                            .selected = !state.sortNewest,
                            .halfWidth = true});
    page.entries.push_back({.id = MenuButton::SortNewest,
                            .label = "Newest",
                            .selected = state.sortNewest,
                            .halfWidth = true});
    if (galleryUnreachable(state)) page.entries.push_back({MenuButton::RetryCatalog, "Try again"});
}

// The label knows three steps: 0 or less is off, 100 or more is on, and everything between reads
// 50%.
const char* volumeLabel(int32_t volume) {
    if (volume <= 0) return "Sound off";
    return volume < kFullVolume ? "Sound 50%" : "Sound on";
}

// They fill rows of two; an odd one out takes a row of its own.
std::vector<MenuEntry> sceneOptions(const MenuState& state) {
    std::vector<MenuEntry> options;
    if (state.hasTour) {
        options.push_back(
            {MenuButton::FollowTour, state.followingTour ? "Stop the tour" : "Follow the tour"});
    }
    if (!rowsOf(state.portals).empty()) options.push_back({MenuButton::Portals, "Scenes"});
    if (state.hasSound) options.push_back({MenuButton::Volume, volumeLabel(state.volume)});
    if (state.homeAvailable) {
        // The list is tested before this entry joins it, so the first label is used only when no
        // other option was added.
        options.push_back({MenuButton::LeaveScene, options.empty() ? "Lookfar" : "Leave it"});
    }
    for (size_t i = 0; i < options.size(); ++i) {
        // An odd index closes a pair, and an even one opens a pair if another option follows. Of
        // three options, the first two are half as wide and the third gets the full width.
        options[i].halfWidth = i % 2 == 1 || i + 1 < options.size();
    }
    return options;
}

// Returns whether they leave the page short of room.
bool addSceneButtons(MenuModel& page, const MenuState& state) {
    const bool isScan = state.sceneSource == SceneSource::Scan;
    page.entries.push_back({.id = MenuButton::BackToScene,
                            .label = isScan ? "Back to your scan" : "Back to the scene",
                            .selected = true,
                            .halfWidth = true});
    page.entries.push_back(
        {.id = MenuButton::SnapTurn,
         .label = state.snapTurnDegrees == kFineSnapTurnDegrees ? "Turn 30°" : "Turn 45°",
         .halfWidth = true});

    const std::vector<MenuEntry> options = sceneOptions(state);
    page.entries.insert(page.entries.end(), options.begin(), options.end());
    // Three options fill two rows under the pair above, so the scan buttons have to give up one of
    // theirs.
    return options.size() >= kManySceneOptions;
}

std::string scanCountText(const MenuState& state) {
    // A list that hasn't arrived yet must not read as an empty one.
    if (!state.scansListed) return "…";
    const size_t count = rowsOf(state.scans).size();
    if (count == 0) return "none yet";
    return mrd::format(count == 1 ? "%zu scan" : "%zu scans", count);
}

// Sharing a row drops the scan count, since a half-width button would have to split its face
// between label and detail. New scan is highlighted only when neither a scene nor the gallery is
// shown; in a scene, the button that leads back to it is highlighted.
void addScanButtons(MenuModel& page, const MenuState& state, bool shareRow) {
    page.entries.push_back({.id = MenuButton::NewScan,
                            .label = "New scan",
                            .selected = !state.sceneShown && !state.homeShown,
                            .enabled = state.captureAvailable,
                            .halfWidth = shareRow});
    page.entries.push_back({.id = MenuButton::MyScans,
                            .label = "My scans",
                            .detail = shareRow ? "" : scanCountText(state),
                            .halfWidth = shareRow});
}

void addLocalSceneButton(MenuModel& page, const MenuState& state) {
    // Below 0 no local scene is loaded, while 0 splats counts as loaded. In the gallery an absent
    // scene gets no button; elsewhere the button stays, disabled, and its detail tells why. The
    // cast to unsigned below is reached only with a count of 0 or more.
    const bool loaded = state.localSplats >= 0;
    if (!loaded && state.homeShown) return;
    const char* const absence = state.localLoading ? "loading…" : "no scene.sog";
    page.entries.push_back(
        {.id = MenuButton::ViewLocalScene,
         .label = "View scene",
         .detail = loaded ? formatCount(uint32_t(state.localSplats)) + " splats" : absence,
         .enabled = loaded});
}

} // namespace

MenuModel homePage(const MenuState& state) {
    MenuModel page{.title = "Meridel"};
    if (state.homeShown) {
        addGallery(page, state);
        page.hint = "Turn the ring with a thumbstick, or pinch and drag";
    } else {
        page.lines = {state.captureAvailable ? "Scan a room, open My scans, or view a scene."
                                             : "Capture isn't available on this headset."};
        page.hint = "Point, then pull the trigger or pinch";
    }

    // The error, its button and the local scene's together would push the last row off the panel.
    bool crowded = galleryUnreachable(state) && state.localSplats >= 0;
    if (state.sceneShown && state.sceneSource != SceneSource::None) {
        // The number of scene options replaces the value worked out for the gallery.
        crowded = addSceneButtons(page, state);
    }
    addScanButtons(page, state, crowded);
    addLocalSceneButton(page, state);
    return page;
}

} // namespace quest
