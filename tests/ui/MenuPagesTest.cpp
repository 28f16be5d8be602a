/*
 * Checks which title, lines and buttons buildMenuModel derives from a MenuState. The tests fill in
 * a state, flatten the resulting page to strings with buttonsOf and linesOf, then change a few
 * fields and build again, so later expectations in a test depend on what earlier steps left set.
 * The state refers to scans, portals, the card and thumbnails by pointer, so these must outlive
 * it. Button ids appear as numbers, which ties the expectations to the values of MenuButton as
 * well as to the labels. Helpers for dates, progress labels and failure texts are called directly.
 */
#include "ui/MenuPages.h"

#include <gmock/gmock.h>

#include "gallery/Catalog.h"
#include "ui/MenuLayout.h"
#include "ui/ScanPages.h"
#include "ui/SendPages.h"

namespace quest {
namespace {

using mrd::scan::ScanInfo;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

// Each button as "id label (detail)" and a word for each flag that is out of the ordinary.
std::vector<std::string> buttonsOf(const MenuState& state) {
    std::vector<std::string> buttons;
    for (const MenuEntry& entry : buildMenuModel(state).entries) {
        // The flags follow in a fixed order: selected, half, danger, off. A trailing "off" means
        // disabled, but "Sound off" is a label.
        buttons.push_back(std::to_string(int(entry.id)) + " " + entry.label +
                          (entry.detail.empty() ? "" : " (" + entry.detail + ")") +
                          (entry.selected ? " *" : "") + (entry.halfWidth ? " half" : "") +
                          (entry.danger ? " danger" : "") + (entry.enabled ? "" : " off"));
    }
    return buttons;
}

std::vector<std::string> linesOf(const MenuState& state) {
    return buildMenuModel(state).lines;
}

// Four kinds of scan: complete and sent; one whose title isn't used as its label and that has no
// depth frames; one with nothing but a dated name; and one whose name holds no date.
const std::vector<ScanInfo> kScans = {
    {.name = "20250314-093005",
     .title = "Kitchen",
     .photos = 40,
     .depthFrames = 38,
     .seconds = 61,
     .bytes = 900'000'000,
     .sent = true},
    {.name = "20250201-180000", .title = "Quest scan 7", .photos = 2, .bytes = 200'000'000},
    {.name = "20250101-000000"},
    {.name = "imported"},
};

MenuState scanState(Screen screen, const std::string& selected) {
    return {.screen = screen, .scansListed = true, .scans = &kScans, .selectedScanId = selected};
}

TEST(MenuPages, HidesInASceneAndWhileCapturingOrPairing) {
    // Both loops run one past the values that have a page, to 13 and 10. Such a value gives a page
    // that is shown but blank.
    for (int screen = 0; screen <= 13; ++screen) {
        for (int step = 0; step <= 10; ++step) {
            const MenuModel page =
                buildMenuModel({.screen = Screen(screen), .send = {.step = SendStep(step)}});
            // On screen 9 the step decides: 1, 3 and 4 hide the menu, the others keep it.
            const bool hidden = screen == 1 || screen == 8 ||
                                (screen == 9 && (step == 1 || step == 3 || step == 4));
            const bool unknown = screen == 13 || (screen == 9 && step == 10);
            EXPECT_EQ(page.shown, !hidden) << screen << " " << step;
            // Equality ignores the shown flag, so hidden and unknown pages both match the empty
            // one.
            EXPECT_EQ(page.equals({}), hidden || unknown) << screen << " " << step;
        }
    }
}

TEST(MenuPages, HomeFollowsTheGallery) {
    MenuState state{.homeShown = true, .sortNewest = true, .captureAvailable = false};
    EXPECT_THAT(linesOf(state), ElementsAre("Finding scenes on Lookfar…"));
    EXPECT_THAT(buttonsOf(state), ElementsAre("15 Featured half", "16 Newest * half",
                                              "1 New scan off", "2 My scans (…)"));

    state.catalogFailed = true;
    // Each word of 50 letters takes a line of its own, and the error gets two lines, so the rest
    // is dropped.
    state.catalogError = std::string(50, 'a') + " " + std::string(50, 'b') + " left out";
    EXPECT_THAT(linesOf(state),
                ElementsAre("Couldn't reach Lookfar.", std::string(50, 'a'), std::string(50, 'b')));
    EXPECT_EQ(buttonsOf(state).at(2), "17 Try again");

    // The failure is still set, but scenes that did arrive outweigh it.
    state.catalogCount = 12;
    // Once listed, a missing scan list reads as "none yet" instead of the waiting dots.
    state.scansListed = true;
    // Splats are given in thousands, so 5400 becomes 5k.
    state.localSplats = 5400;
    EXPECT_THAT(linesOf(state), ElementsAre("12 scenes from Lookfar. Point at one to open it."));
    EXPECT_THAT(buttonsOf(state),
                ElementsAre("15 Featured half", "16 Newest * half", "1 New scan off",
                            "2 My scans (none yet)", "3 View scene (5k splats)"));
}

TEST(MenuPages, HomeOverASceneFillsRowsOfTwo) {
    MenuState state{.sceneShown = true,
                    .sceneSource = SceneSource::Scan,
                    .homeAvailable = true,
                    .snapTurnDegrees = 30,
                    .scansListed = true,
                    .scans = &kScans};
    // The default splat count means there is no local scene, so its button stays visible but
    // disabled.
    EXPECT_THAT(buttonsOf(state), ElementsAre("4 Back to your scan * half", "28 Turn 30° half",
                                              "21 Lookfar", "1 New scan", "2 My scans (4 scans)",
                                              "3 View scene (no scene.sog) off"));

    state.sceneSource = SceneSource::Gallery;
    // Four half buttons fill two rows, so button 21 keeps a row to itself. The scan buttons now
    // share a row, which leaves no room for the number of scans, and the page still has five rows.
    state.hasTour = state.hasSound = state.localLoading = true;
    state.volume = 50;
    EXPECT_THAT(buttonsOf(state),
                ElementsAre("4 Back to the scene * half", "28 Turn 30° half",
                            "29 Follow the tour half", "33 Sound 50% half", "21 Leave it",
                            "1 New scan half", "2 My scans half", "3 View scene (loading…) off"));

    // Portals bring the half buttons to five, so button 21 turns half to complete the third row
    // and the page stays at five rows. The order isn't checked here.
    const std::vector<PortalRow> portals = {{"Garden"}};
    state.portals = &portals;
    state.followingTour = true;
    state.volume = 0;
    EXPECT_THAT(buttonsOf(state), testing::IsSupersetOf({"29 Stop the tour half", "30 Scenes half",
                                                         "33 Sound off half", "21 Leave it half"}));
}

TEST(MenuPages, HomeFitsThePanelWhateverItOffers) {
    const std::vector<PortalRow> portals = {{"Garden"}};
    // Seven flags give 128 combinations. For example, 10 sets bits 1 and 3: a gallery scene with a
    // tour. Bit 0 means the home page without a scene, and a home to return to with one.
    for (unsigned flags = 0; flags < 1 << 7; ++flags) {
        const auto flag = [&](int bit) { return (flags >> bit & 1) != 0; };
        // The scene takes precedence, so the home flag is set only without one.
        const MenuModel page = buildMenuModel({.homeShown = flag(0) && !flag(1),
                                               .catalogFailed = flag(2),
                                               .catalogError = std::string(60, 'a') + " b c",
                                               .sceneShown = flag(1),
                                               .sceneSource = SceneSource::Gallery,
                                               .homeAvailable = flag(0),
                                               .hasTour = flag(3),
                                               .portals = flag(4) ? &portals : nullptr,
                                               .hasSound = flag(5),
                                               .localSplats = flag(6) ? 1000 : -1});
        // The printed number tells which bits to set to repeat a failure.
        EXPECT_TRUE(buttonsFitAboveFooter(layoutMenuButtons(page))) << flags;
    }
}

TEST(MenuPages, ACardAsksExplainsAndShowsProgress) {
    MenuState state{.screen = Screen::SceneCard};
    // Without a card the page still builds, with zero views and no owner.
    EXPECT_THAT(linesOf(state), ElementsAre("0 views"));

    const CatalogEntry card{.name = "Pier", .ownerDisplayName = "Ada", .description = "At dusk"};
    state.card = &card;
    EXPECT_THAT(linesOf(state), ElementsAre("by Ada · 0 views", "At dusk"));
    EXPECT_THAT(buttonsOf(state), ElementsAre("18 View in VR *", "19 Back"));

    // The question replaces the owner and views and relabels both buttons, but their ids stay 18
    // and 19.
    state.portalQuestion = true;
    EXPECT_THAT(linesOf(state), ElementsAre("A portal to another scene", "At dusk"));
    EXPECT_THAT(buttonsOf(state), ElementsAre("18 Go there *", "19 Stay here"));

    // An error replaces all lines and the first label. The second keeps "Stay here" because the
    // portal question is still set.
    state.cardError = "It is gone";
    EXPECT_THAT(linesOf(state), ElementsAre("It is gone"));
    EXPECT_THAT(buttonsOf(state), ElementsAre("18 Try again *", "19 Stay here"));

    state.screen = Screen::OpeningScene;
    state.loadingProgress = 0.519f;
    EXPECT_THAT(linesOf(state), ElementsAre("Starting…"));
    EXPECT_THAT(buttonsOf(state), ElementsAre("20 Cancel"));
    // Progress is reduced to coarse steps, here 0.519 to 0.5, so nearby values make equal pages.
    EXPECT_EQ(buildMenuModel(state).progress, 0.5f);
}

TEST(MenuPages, PortalIdsCountWithinThePage) {
    // No list and a page far out of range must both be harmless.
    MenuState state{.screen = Screen::ScenePortals, .portalPage = 5};
    EXPECT_THAT(linesOf(state), ElementsAre("This scene has no portals."));

    const std::vector<PortalRow> rows = {{"a"}, {"b", true}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}};
    state.portals = &rows;
    // Seven rows at three a page make three pages, and page 5 falls back to the last. Its single
    // row has id 60 again, so an id leads to a row only together with the page: 2 * 3 + 0 = 6,
    // which is "g".
    EXPECT_THAT(linesOf(state), ElementsAre("Portals from this scene  ·  page 3 of 3"));
    EXPECT_THAT(buttonsOf(state),
                ElementsAre("60 g", "31 Previous half", "32 Next half off", "4 Back to the scene"));
    state.portalPage = 0;
    // The row flagged as the current scene can't be chosen.
    EXPECT_THAT(buttonsOf(state),
                ElementsAre("60 a", "61 b (You are here) off", "62 c", "31 Previous half off",
                            "32 Next half", "4 Back to the scene"));
}

TEST(MenuPages, ScanIdsCountThroughTheWholeList) {
    // Thumbnails are found by scan name, and a scan without one gets an empty picture.
    const std::map<std::string, std::string> thumbnails = {{kScans[1].name, "thumb:b"}};
    MenuState state = scanState(Screen::MyScans, "");
    state.thumbnails = &thumbnails;
    EXPECT_THAT(linesOf(state), ElementsAre("4 on this headset, 1.1 GB  ·  page 1 of 2"));
    // An id is 100 plus the index in the whole list, so the fourth scan is 103 on the second page,
    // unlike the portal rows.
    EXPECT_THAT(buttonsOf(state),
                ElementsAre("100 Kitchen (40 photos  ·  900 MB  ·  Mar 14, 09:30  ·  sent)",
                            "101 Scan Feb 1, 18:00 (2 photos  ·  200 MB)", StartsWith("102 "),
                            "7 Newer half off", "8 Older half", "6 Home"));
    EXPECT_EQ(buildMenuModel(state).entries[0].picture, "");
    EXPECT_EQ(buildMenuModel(state).entries[1].picture, "thumb:b");

    // Page 7 is beyond the two pages, so the last one is shown.
    state.scanPage = 7;
    EXPECT_THAT(buttonsOf(state), ElementsAre("103 Scan imported (0 photos  ·  0 MB)",
                                              "7 Newer half", "8 Older half off", "6 Home"));
    uint64_t page = 0;
    buildMenuModel(state, &page);
    // The page really used is handed back, counted from zero. A screen without the list returns
    // the number unchanged, as the 7 below shows.
    EXPECT_EQ(page, 1u);
    state.screen = Screen::InScene;
    buildMenuModel(state, &page);
    EXPECT_EQ(page, 7u);

    // Months 13 and 00 don't exist, so the name comes back as it is.
    EXPECT_EQ(formatScanDate("20251314-093005"), "20251314-093005");
    EXPECT_EQ(formatScanDate("20250014-093005"), "20250014-093005");
}

TEST(MenuPages, AScanOffersOnlyWhatCanBeDone) {
    MenuState state = scanState(Screen::ScanDetail, kScans[0].name);
    state.canRename = false;
    // The error is added below the scan's own lines instead of replacing them as on the scene
    // card.
    state.cardError = "no depth";
    EXPECT_THAT(linesOf(state), ElementsAre("40 photos, 38 with depth, 1:01 long",
                                            "Saved on this headset · Mar 14, 09:30 · 900 MB",
                                            "Couldn't open it: no depth"));
    EXPECT_THAT(buttonsOf(state),
                ElementsAre("9 See it in 3D *", "11 Send to computer (sent before)",
                            "26 Rename half off", "23 Delete from headset half danger", "2 Back"));
    // Without depth frames the 3D button is disabled, though it stays the selected one.
    EXPECT_THAT(buttonsOf(scanState(Screen::ScanDetail, kScans[1].name)),
                Contains("9 See it in 3D * off"));

    state.screen = Screen::DeleteScan;
    EXPECT_EQ(linesOf(state).at(0), "Kitchen  ·  Mar 14, 09:30  ·  40 photos");
    EXPECT_THAT(buttonsOf(state), ElementsAre("24 Delete from headset * danger", "25 Cancel"));
    // While the deletion runs, neither button can be pressed, so it can't be started twice or
    // cancelled halfway.
    state.deleteBusy = true;
    EXPECT_THAT(buttonsOf(state), ElementsAre("24 Deleting… * danger off", "25 Cancel off"));
}

TEST(MenuPages, AScanThatIsGoneLeavesOnlyTheWayBack) {
    for (const Screen screen : {Screen::ScanDetail, Screen::DeleteScan, Screen::RenameScan}) {
        const MenuModel page = buildMenuModel(scanState(screen, "20240505-121200"));
        for (const MenuEntry& entry : page.entries) {
            // Compares addresses to recognise the last entry, so the loop must take the entries by
            // reference.
            EXPECT_EQ(entry.enabled, &entry == &page.entries.back()) << entry.label;
        }
    }
    // The title comes from the date in the id, which needs no scan in the list.
    EXPECT_EQ(buildMenuModel(scanState(Screen::ScanDetail, "20240505-121200")).title,
              "Scan May 5, 12:12");
    EXPECT_THAT(linesOf(scanState(Screen::RenameScan, "gone")), IsEmpty());
}

TEST(MenuPages, APresetsIdLeadsBackToItsTitle) {
    const MenuModel page = buildMenuModel(scanState(Screen::RenameScan, "imported"));
    ASSERT_EQ(page.entries.size(), 9u);
    for (const MenuEntry& entry : page.entries) {
        // Turns an id back into an index into the presets. It is empty for ids outside their
        // range, which on this page leaves just the Cancel button.
        const auto preset =
            buttonIndex(entry.id, MenuButton::FirstTitlePreset, kTitlePresets.size());
        EXPECT_EQ(preset ? kTitlePresets[*preset] : "Cancel", entry.label);
    }
    // The count bounds the range: with eight presets, 88 lies outside.
    EXPECT_EQ(buttonIndex(MenuButton(88), MenuButton::FirstTitlePreset, 8), std::nullopt);
}

TEST(MenuPages, ALongTitleIsCutBetweenCharacters) {
    std::vector<ScanInfo> scans(1);
    for (int i = 0; i < 100; ++i) {
        scans[0].title += "é";
    }
    // Neither the scan nor the state sets an id, so the two match.
    const std::string line = linesOf({.screen = Screen::DeleteScan, .scans = &scans}).at(0);
    // The cut counts bytes: 158 of them are 79 characters of two bytes each, with none split. The
    // date and the number of photos no longer fit.
    EXPECT_EQ(line, scans[0].title.substr(0, 158));
}

TEST(MenuPages, SavingAndSendingNameTheirOwnScan) {
    MenuState state = scanState(Screen::ScanSaved, "imported");
    // The selection names another scan, so the lines prove that the saved one is used. Its 20
    // frames agree with the 40 photos.
    state.savedScanId = kScans[0].name;
    state.savedFrames = 20;
    state.savedDepthFrames = 19;
    // Of 3 + 5 + 12 = 20 surfaces, 12 are done (60%), 5 need more angles (25%) and 3 need a photo
    // (15%).
    state.coverageNeed = 3;
    state.coverageMore = 5;
    state.coverageDone = 12;
    EXPECT_THAT(linesOf(state), ElementsAre("40 photos, 38 with depth, 1:01",
                                            "Surfaces: 60% done, 25% more angles, 15% need a photo",
                                            "Saved on this headset · 900 MB"));

    state.screen = Screen::SendScan;
    state.sendScanIds = {kScans[0].name};
    // The index counts from zero, so 1 of 3 reads as "2 of 3".
    state.send = {.step = SendStep::Sending, .phase = "packing", .index = 1, .count = 3};
    EXPECT_THAT(linesOf(state), ElementsAre("Packing the scan · 2 of 3", "Kitchen"));
    state.send = {.step = SendStep::Failed, .failure = "certificate"};
    EXPECT_THAT(buttonsOf(state), ElementsAre("14 Look for the pairing code *", "13 Back"));

    // The checking phase shows no count, and neither does an index that has reached the count.
    EXPECT_EQ(sendProgressLabel("checking", 1, 3), "Fernhold is checking the scan");
    EXPECT_EQ(sendProgressLabel("", 3, 3), "Sending");
    EXPECT_THAT(sendFailureText("space.device:250", ""), StartsWith("Free 250 MB on"));
    // A missing or zero size, a code in the wrong case and an empty code all end in the general
    // text.
    for (const char* code : {"space.device:", "space.device:0", "Busy", ""}) {
        EXPECT_EQ(sendFailureText(code, ""), "The transfer stopped. Send it again.") << code;
    }
}

} // namespace
} // namespace quest
