#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scans/ScanInfo.h"
#include "ui/Screen.h"
#include "ui/SendStatus.h"

namespace quest {

struct CatalogEntry;

/// One row of the list of a scene's portals.
struct PortalRow {
    std::string title;    ///< of the scene it leads to
    bool current = false; ///< the row stands for the scene shown
};

/// Everything a menu page depends on, copied out of the application each frame. The pointers need
/// only outlive buildMenuModel; a null one reads as an empty list or card.
struct MenuState {
    Screen screen = Screen::Home;

    // The gallery
    bool homeShown = false; ///< its ring of cards is up
    uint64_t catalogCount = 0;
    bool catalogFailed = false;
    std::string catalogError;
    bool sortNewest = false;

    // The scene
    bool sceneShown = false;
    SceneSource sceneSource = SceneSource::None;
    bool homeAvailable = false; ///< there is a home space to leave the scene for
    int32_t snapTurnDegrees = 45;
    bool hasTour = false;
    bool followingTour = false;
    const std::vector<PortalRow>* portals = nullptr;
    uint64_t portalPage = 0;
    bool hasSound = false;
    int32_t volume = 100; ///< percent

    // What else the home page offers
    bool captureAvailable = true;
    bool scansListed = false; ///< the library has been listed at least once
    const std::vector<mrd::scan::ScanInfo>* scans = nullptr;
    int64_t localSplats = -1; ///< of the scene file loaded in the background; -1 without one
    bool localLoading = false;

    // The current gallery card
    const CatalogEntry* card = nullptr;
    bool portalQuestion = false; ///< the card asks before going through a portal
    std::string cardError;       ///< why the last gallery scene or scan didn't open
    std::string cardPicture;     ///< a picture name of the painter's
    std::string loadingText;
    float loadingProgress = 0;

    // The capture just finished
    std::string savedScanId;
    int32_t savedFrames = 0;
    int32_t savedDepthFrames = 0;
    int32_t coverageNeed = 0;
    int32_t coverageMore = 0;
    int32_t coverageDone = 0;

    // The scan library
    uint64_t scanPage = 0;
    std::string selectedScanId;
    const std::map<std::string, std::string>* thumbnails = nullptr; ///< scan id to picture name
    bool canDelete = true;
    bool deleteBusy = false;
    bool deleteFailed = false;
    bool canRename = true;
    bool renameFailed = false;
    float openProgress = 0;

    // Sending
    SendStatus send;
    std::vector<std::string> sendScanIds;
    bool canSend = false;
    bool lastSendBusy = false;

    /// The scan that the screen is about: the one just saved, the first being sent, or else the
    /// selected one. Null when the list doesn't hold it.
    const mrd::scan::ScanInfo* selectedScan() const;
};

} // namespace quest
