/*
 * Builds the list of fixtures, group by group, from the shared samples and a few literal values. A
 * group makes one state, adds a copy of it under an id, changes some values and adds the next
 * copy, so the order of the statements decides what each fixture shows. A value that is set stays
 * set for the rest of the group unless it is put back or the state is made anew. The copies still
 * point to the same scans, portals, thumbnails and catalog entry, which therefore have to outlive
 * the list.
 */
#include "measure/ReviewFixtures.h"

#include <utility>

#include "base/BuildInfo.h"
#include "base/Text.h"
#include "measure/ReviewSamples.h"
#include "ui/CaptureCards.h"
#include "ui/Cards.h"

// Within a group each fixture is the one before it with a value or two changed.
namespace quest {
namespace {

using Fixtures = std::vector<ReviewFixture>;

// Copies `state`, so the caller may go on changing its own. The returned reference is good only
// until the next fixture is added, since the list may then move its elements.
ReviewFixture& addMenuFixture(Fixtures& list, const char* id, const MenuState& state,
                              int32_t hoverIndex = -1) {
    return list.emplace_back(ReviewFixture{.id = id, .menuState = state, .hoverIndex = hoverIndex});
}

void addCardFixture(Fixtures& list, const char* id, std::vector<StatusLine> lines) {
    list.push_back({.id = id, .kind = ReviewFixture::Kind::Card, .lines = std::move(lines)});
}

void addHome(Fixtures& list) {
    MenuState state = makeHomeMenuState();
    addMenuFixture(list, "home-passthrough", state);
    addMenuFixture(list, "home-passthrough-hover", state, 0);
    // `pressed` has an effect only together with a hover index, because layOutMenu passes it on
    // just when it draws the pointer.
    addMenuFixture(list, "home-passthrough-press", state, 0).pressed = true;
    state.captureAvailable = false;
    state.scans = &emptySampleScans();
    state.localSplats = -1;
    addMenuFixture(list, "home-no-capture", state);

    // Starts afresh, or the missing capture and the empty scan list of the block above would carry
    // over.
    state = makeHomeMenuState();
    state.scansListed = false;
    state.localSplats = -1;
    state.localLoading = true;
    addMenuFixture(list, "home-starting", state);
}

void addHomeSpace(Fixtures& list) {
    MenuState state = makeHomeMenuState();
    state.homeShown = true;
    state.localSplats = -1;
    state.catalogCount = 48;
    addMenuFixture(list, "home-space", state);
    addMenuFixture(list, "home-space-hover", state, 1);
    // No entries and no failure yet: this is the state while the catalog is still being looked
    // for. The failure below keeps the count at 0.
    state.catalogCount = 0;
    addMenuFixture(list, "home-space-finding", state);
    state.catalogFailed = true;
    // Puts the gallery's domain into a long system-style message, so the page is laid out with an
    // error of realistic length.
    state.catalogError = mrd::format(
        "Unable to resolve host \"%s\": No address associated with hostname", mrd::kGalleryDomain);
    addMenuFixture(list, "home-space-offline", state);
}

void addHomeOverScene(Fixtures& list) {
    MenuState state = makeHomeMenuState();
    state.sceneShown = true;
    state.sceneSource = SceneSource::Gallery;
    state.homeAvailable = true;
    addMenuFixture(list, "home-viewing", state);
    // `hasTour` and `portals` are set as a pair here and cleared as a pair further down.
    state.hasTour = true;
    state.portals = &samplePortals();
    addMenuFixture(list, "home-viewing-scenes", state);
    state.hasSound = true;
    addMenuFixture(list, "home-viewing-sound", state);
    state.volume = 50;
    addMenuFixture(list, "home-viewing-half-sound", state);
    state.volume = 0;
    addMenuFixture(list, "home-viewing-muted", state);
    // Sound and volume are put back first, or the muted look would carry over into the two
    // fixtures that follow.
    state.hasSound = false;
    state.volume = 100;
    state.homeAvailable = false;
    addMenuFixture(list, "home-viewing-scenes-no-leave", state);
    state.hasTour = false;
    state.portals = nullptr;
    state.sceneSource = SceneSource::Scan;
    addMenuFixture(list, "home-viewing-scan", state);
}

void addSceneCard(Fixtures& list) {
    // The picture is given by name only. It shows if writeReview has already added an image of
    // that name to the painter.
    MenuState state{.screen = Screen::SceneCard,
                    .card = &sampleCatalogEntry(),
                    .cardPicture = kSamplePictureName};
    addMenuFixture(list, "scene-card", state);
    addMenuFixture(list, "scene-card-hover", state, 0);
    state.cardError = "The scene is larger than the headset can open (2.1 GB).";
    addMenuFixture(list, "scene-card-error", state);
    // The error from the fixture before is kept on purpose of the id: this is the question with an
    // error, and clearing the text gives the plain question.
    state.portalQuestion = true;
    addMenuFixture(list, "portal-card-error", state);
    state.cardError.clear();
    addMenuFixture(list, "portal-card", state);
    state.portalQuestion = false;
    state.screen = Screen::OpeningScene;
    state.loadingText = "Downloading: 38 of 112 MB";
    // Matches the text above: 38 of 112 MB is 0.339, rounded to 0.34. Change both together.
    state.loadingProgress = 0.34f;
    addMenuFixture(list, "fetching", state);
}

void addScanSaved(Fixtures& list) {
    // Kept apart from `state`, so that the last fixture has a saved scan but none of the counts
    // that are filled in below.
    MenuState nothing = makeLibraryMenuState(Screen::ScanSaved);
    nothing.savedScanId = sampleScans()[0].name;
    MenuState state = nothing;
    state.savedFrames = 212;
    state.savedDepthFrames = 190;
    // The three coverage numbers add up to 1000, so they stand for 15, 21 and 64 percent of the
    // whole.
    state.coverageNeed = 150;
    state.coverageMore = 210;
    state.coverageDone = 640;
    addMenuFixture(list, "saved", state);
    addMenuFixture(list, "saved-hover", state, 2);
    addMenuFixture(list, "saved-nothing", nothing);
}

void addPortals(Fixtures& list) {
    MenuState state{.screen = Screen::ScenePortals, .portals = &samplePortals()};
    addMenuFixture(list, "scenes", state);
    addMenuFixture(list, "scenes-hover", state, 1);
    // Pages count from 0, so 1 is the second page that the id speaks of.
    state.portalPage = 1;
    addMenuFixture(list, "scenes-page-2", state);
    state.portals = &twoSamplePortals();
    // Back to the first page, since the list now has just two rows.
    state.portalPage = 0;
    addMenuFixture(list, "scenes-two", state);
}

void addLibrary(Fixtures& list) {
    MenuState state = makeLibraryMenuState(Screen::MyScans);
    // The third sample scan has no entry in this map, so the page also shows a scan without a
    // picture.
    state.thumbnails = &sampleThumbnails();
    addMenuFixture(list, "library", state);
    addMenuFixture(list, "library-hover", state, 1);
    state.scanPage = 1;
    addMenuFixture(list, "library-page-2", state);
    state.scanPage = 0;
    // The renamed scans keep their names and differ in title only, so the thumbnails, which are
    // looked up by name, still belong to them.
    state.scans = &renamedSampleScans();
    addMenuFixture(list, "library-renamed", state);
    state.scans = &emptySampleScans();
    addMenuFixture(list, "library-empty", state);
    // The list is still the empty one. Only this flag tells "no scans" from "not looked yet".
    state.scansListed = false;
    addMenuFixture(list, "library-looking", state);
}

// Keeps the address of `scans`, so pass one of the static sample lists and never a temporary.
// `selected` isn't checked and must be below the size of the list. The scan is chosen by its name,
// not by its title.
MenuState scanState(Screen screen, const std::vector<mrd::scan::ScanInfo>& scans, size_t selected) {
    return {.screen = screen,
            .scansListed = true,
            .scans = &scans,
            .selectedScanId = scans[selected].name};
}

void addScanDetail(Fixtures& list) {
    addMenuFixture(list, "scan-detail", scanState(Screen::ScanDetail, sampleScans(), 1));
    // Index 2 is the sample with 96 photos and no depth frames; the id depends on that position in
    // sampleScans().
    MenuState state = scanState(Screen::ScanDetail, sampleScans(), 2);
    addMenuFixture(list, "scan-detail-no-depth", state);
    state.cardError = "its depth files are missing";
    addMenuFixture(list, "scan-detail-error", state);

    // Made anew with scan 1, which drops both the error text and the scan without depth.
    state = scanState(Screen::ScanDetail, sampleScans(), 1);
    state.deleteFailed = true;
    addMenuFixture(list, "scan-detail-delete-failed", state);
}

void addDeleteAndRename(Fixtures& list) {
    MenuState state = scanState(Screen::DeleteScan, sampleScans(), 1);
    addMenuFixture(list, "scan-delete", state);
    addMenuFixture(list, "scan-delete-hover", state, 0);
    state.deleteBusy = true;
    addMenuFixture(list, "scan-deleting", state);

    // Scan 0 is titled "Living room" here, a title that scan 2 has as well.
    state = scanState(Screen::ScanDetail, renamedSampleScans(), 0);
    addMenuFixture(list, "scan-detail-renamed", state);
    state.renameFailed = true;
    addMenuFixture(list, "scan-detail-rename-failed", state);
    addMenuFixture(list, "scan-delete-renamed",
                   scanState(Screen::DeleteScan, renamedSampleScans(), 0));

    // Scan 1 has no title in this list, while the "named" fixture below opens the same page for a
    // scan that has one.
    state = scanState(Screen::RenameScan, sampleScans(), 1);
    addMenuFixture(list, "scan-rename", state);
    addMenuFixture(list, "scan-rename-hover", state, 3);
    addMenuFixture(list, "scan-rename-named",
                   scanState(Screen::RenameScan, renamedSampleScans(), 0));
}

void addOpeningScan(Fixtures& list) {
    addMenuFixture(list, "loading", {.screen = Screen::OpeningScan, .openProgress = 0.46f});
}

void addConnecting(Fixtures& list) {
    addMenuFixture(list, "send-unavailable", makeSendMenuState(SendStep::Unavailable));
    addMenuFixture(list, "send-permission", makeSendMenuState(SendStep::AskingForCamera));
    MenuState state = makeSendMenuState(SendStep::CameraFailed);
    state.send.failure = "Camera 50 is in use by another app.";
    addMenuFixture(list, "send-camera-failed", state);

    // A new state also clears the camera failure, which would otherwise stay in `send.failure`.
    state = makeSendMenuState(SendStep::Found);
    addMenuFixture(list, "send-found", state);
    addMenuFixture(list, "send-found-hover", state, 0);
    state.canSend = false;
    state.lastSendBusy = true;
    addMenuFixture(list, "send-found-finishing", state);

    // Rebuilt so that `canSend` is true again and `lastSendBusy` is back at its default.
    state = makeSendMenuState(SendStep::Found);
    state.send.sameNetwork = false;
    // Lies in another private range than the address that makeSendMenuState fills in, in keeping
    // with `sameNetwork` being false.
    state.send.computerAddress = "172.24.16.1";
    addMenuFixture(list, "send-other-network", state);
}

void addSending(Fixtures& list) {
    MenuState state = makeSendMenuState(SendStep::Sending);
    state.send.phase = "sending";
    state.send.index = 1;
    state.send.count = 3;
    state.send.progress = 0.5f;
    addMenuFixture(list, "send-sending", state);
    // `index` and `count` carry over from the sending step; only the phase and the progress move
    // on.
    state.send.phase = "checking";
    state.send.progress = 0.98f;
    addMenuFixture(list, "send-checking", state);

    state = makeSendMenuState(SendStep::Done);
    state.send.added = 1;
    addMenuFixture(list, "send-sent", state);
    // Nothing added, though the step is still Done: the computer had the scan already.
    state.send.added = 0;
    addMenuFixture(list, "send-sent-already", state);

    state = makeSendMenuState(SendStep::Failed);
    // The first entry spells out std::pair because the type of the list is deduced from it; the
    // plain braces after it then convert to that type. One state serves all five, as only
    // `failure` differs.
    for (const auto& [id, failure] : {std::pair{"send-failed", "network"},
                                      {"send-failed-unreachable", "unreachable"},
                                      {"send-failed-other", "other"},
                                      {"send-failed-full", "space.device:420"},
                                      {"send-failed-expired", "expired"}}) {
        state.send.failure = failure;
        addMenuFixture(list, id, state);
    }
}

void addCaptureCards(Fixtures& list) {
    for (const auto& [id, state] : {std::pair{"card-permission", CaptureState::AskingForCamera},
                                    {"card-starting", CaptureState::StartingCamera},
                                    {"card-camera-failed", CaptureState::CameraFailed},
                                    {"card-paused", CaptureState::Paused}}) {
        addCardFixture(list, id, makeCaptureCardLines(makeSampleCaptureStatus(state)));
    }
    CaptureStatus lost = makeSampleCaptureStatus(CaptureState::TrackingLost);
    lost.standing = true;
    addCardFixture(list, "card-tracking-lost", makeCaptureCardLines(lost));
    // The second look of the same capture state: no longer standing, with the search for the place
    // at 60 percent.
    lost.standing = false;
    lost.relocateProgress = 0.6f;
    addCardFixture(list, "card-tracking-finding", makeCaptureCardLines(lost));
}

void addScanHuds(Fixtures& list) {
    const auto add = [&](const char* id, const CoverageGrid& coverage, CaptureWarning warning) {
        list.push_back({.id = id,
                        .kind = ReviewFixture::Kind::ScanHud,
                        .capture = makeSampleCaptureStatus(CaptureState::Scanning),
                        .coverage = coverage});
        // The warning is patched in afterwards because makeSampleCaptureStatus takes only the
        // state.
        list.back().capture.warning = warning;
    };
    // Shared by three fixtures, so that they differ in nothing but the warning.
    const CoverageGrid partCovered = makeSampleCoverage(true, false);
    add("scan-card-start", makeSampleCoverage(false, false), CaptureWarning::None);
    add("scan-card", partCovered, CaptureWarning::None);
    add("scan-card-done", makeSampleCoverage(true, true), CaptureWarning::None);
    add("scan-card-too-dark", partCovered, CaptureWarning::TooDark);
    add("scan-card-move-slower", partCovered, CaptureWarning::TooFast);
}

void addStatusCards(Fixtures& list) {
    SendStatus send{.step = SendStep::StartingCamera};
    addCardFixture(list, "card-send-starting", makePairingCardLines(send));
    send.step = SendStep::LookingForCode;
    send.pairingTick = 2;
    addCardFixture(list, "card-send-looking", makePairingCardLines(send));
    // The step stays at LookingForCode; the count of rejected codes alone makes this fixture
    // differ from the one before.
    send.rejectedCodes = 3;
    addCardFixture(list, "card-send-refused", makePairingCardLines(send));
    addCardFixture(list, "card-viewing-scan", makeViewingCardLines(true, 412'000, false));
    addCardFixture(list, "card-viewing-scene", makeViewingCardLines(false, 1'240'000, false));
}

void addLabels(Fixtures& list) {
    const CatalogEntry& scene = sampleCatalogEntry();
    list.push_back({.id = "label",
                    .kind = ReviewFixture::Kind::Label,
                    .labelTitle = scene.name,
                    .labelAuthor = scene.ownerDisplayName,
                    .labelViews = scene.views});
    // Has no author and a single view, besides a title much longer than the one above.
    list.push_back(
        {.id = "label-long",
         .kind = ReviewFixture::Kind::Label,
         .labelTitle = "The Old Cathedral Cloisters, Restored Ceiling and Every Carved Pillar",
         .labelViews = 1});
}

} // namespace

// The order of the groups is the order of the panels, the results and the report. A new group is
// drawn only once it is named in this list. Ids have to be unique across all groups, because a
// repeated one would replace the PNG file of the earlier panel.
std::vector<ReviewFixture> makeReviewFixtures() {
    Fixtures list;
    for (const auto addGroup :
         {addHome, addHomeSpace, addHomeOverScene, addSceneCard, addScanSaved, addPortals,
          addLibrary, addScanDetail, addDeleteAndRename, addOpeningScan, addConnecting, addSending,
          addCaptureCards, addScanHuds, addStatusCards, addLabels}) {
        addGroup(list);
    }
    return list;
}

} // namespace quest
