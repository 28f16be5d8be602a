/*
 * Turns the menu's state into the pages about recorded scans: just saved, library, details,
 * deletion, renaming and opening. Each page is built afresh from a const MenuState and changes
 * nothing in it; the list page alone reports something back, through a pointer. The selected scan
 * may be missing, so pages test the pointer before reading it and disable the buttons that need
 * it. Names and dates come from shared helpers that fall back to the scan's id, which keeps a
 * scan's name the same on each page.
 */
#include "ui/ScanPages.h"

#include <cstdio>
#include <iterator>

#include "ui/CaptureStatus.h"
#include "ui/PageParts.h"
#include "ui/TextFormat.h"

namespace quest {
namespace {

using mrd::scan::ScanInfo;

// The headset titles every new scan so; the date tells the user more.
constexpr char kAutomaticTitle[] = "Quest scan ";

std::string sizeOf(const ScanInfo& scan) {
    return formatSize(double(scan.bytes));
}

// `text` after `separator`, or nothing when there is no text.
std::string appendix(const char* separator, const std::string& text) {
    return text.empty() ? text : separator + text;
}

// `scan` may be null; the photo counts come from the state, so the lines still make sense and
// merely lack the duration and the size.
std::vector<std::string> savedScanLines(const MenuState& state, const ScanInfo* scan) {
    std::vector<std::string> lines = {photoCountText(state.savedFrames, state.savedDepthFrames) +
                                      (scan ? ", " + formatDuration(scan->seconds) : "")};
    const CoverageCell room{state.coverageNeed, state.coverageMore, state.coverageDone};
    // Below this much coverage the percentages are left out altogether.
    if (room.total() >= kMinRoomCoverage) {
        lines.push_back(composeLine("Surfaces: %d%% done, %d%% more angles, %d%% need a photo",
                                    room.percent(room.done), room.percent(room.more),
                                    room.percent(room.need)));
    }
    lines.push_back("Saved on this headset" + (scan ? " · " + sizeOf(*scan) : ""));
    return lines;
}

std::string libraryLine(const MenuState& state, const ListPage& list) {
    const std::span<const ScanInfo> scans = rowsOf(state.scans);
    // Tested before the empty case, or a library that has not been read yet would claim to hold no
    // scans.
    if (!state.scansListed) return "Looking…";
    if (scans.empty()) return "No scans yet. Start one from Home.";

    double bytes = 0;
    // Adds up the whole library, not just the rows of the page on show.
    for (const ScanInfo& scan : scans) {
        bytes += double(scan.bytes);
    }
    return composeLine("%zu on this headset, %s", scans.size(), formatSize(bytes).c_str()) +
           list.suffix();
}

// Without a thumbnail map, or without an entry for this scan, the name is empty.
std::string thumbnailOf(const MenuState& state, const ScanInfo& scan) {
    if (!state.thumbnails) return {};
    const auto found = state.thumbnails->find(scan.name);
    return found == state.thumbnails->end() ? "" : found->second;
}

// `index` counts through the whole library, not the page, so a button's id stands for the same
// scan whichever page it is on. It must be below the number of scans, as `state.scans` is read
// here without a check.
MenuEntry scanRow(const MenuState& state, size_t index) {
    const ScanInfo& scan = (*state.scans)[index];
    return {.id = buttonAt(MenuButton::FirstScanRow, index),
            .label = scanDisplayName(&scan, scan.name),
            .detail = composeLine("%d photos  ·  %s%s%s", scan.photos, sizeOf(scan).c_str(),
                                  appendix("  ·  ", scanDateSubtitle(&scan, scan.name)).c_str(),
                                  scan.sent ? "  ·  sent" : ""),
            .thumbnailRow = true,
            .picture = thumbnailOf(state, scan)};
}

// The failure lines do not depend on `scan`, so a page whose scan is gone can still say what went
// wrong. More than one may appear.
std::vector<std::string> scanDetailLines(const MenuState& state, const ScanInfo* scan) {
    std::vector<std::string> lines;
    if (scan) {
        lines.push_back(composeLine("%d photos, %d with depth, %s long", scan->photos,
                                    scan->depthFrames, formatDuration(scan->seconds).c_str()));
        lines.push_back("Saved on this headset" +
                        appendix(" · ", scanDateSubtitle(scan, scan->name)) + " · " +
                        sizeOf(*scan));
    }
    if (!state.cardError.empty()) lines.push_back("Couldn't open it: " + state.cardError);
    if (state.deleteFailed) lines.push_back("Couldn't delete it. Restart the app, then try again.");
    if (state.renameFailed) lines.push_back("Couldn't rename it. Restart the app, then try again.");
    return lines;
}

// Titles repeat, so the date tells which scan is about to go.
std::string doomedScanLine(const ScanInfo& scan) {
    const std::string name = scanDisplayName(&scan, scan.name);
    const std::string date = scanDateSubtitle(&scan, scan.name);
    // An empty date means that the name already contains it; the size then takes its place to help
    // tell scans apart.
    if (date.empty()) {
        return composeLine("%s  ·  %d photos  ·  %s", name.c_str(), scan.photos,
                           sizeOf(scan).c_str());
    }
    return composeLine("%s  ·  %s  ·  %d photos", name.c_str(), date.c_str(), scan.photos);
}

} // namespace

std::string formatScanDate(const std::string& id) {
    constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    constexpr int kFields = 6;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The widths split digits that have no separators between them: four for the year, then two
    // for each other field, with one dash in the middle. The year and the seconds are not shown,
    // but they must be there for the count of six.
    const int fields = std::sscanf(id.c_str(), "%4d%2d%2d-%2d%2d%2d", &year, &month, &day, &hour,
                                   &minute, &second);
    // An id of another form is returned unchanged. The month is checked because it becomes an
    // index: 3 picks kMonths[2], "Mar".
    if (fields != kFields || month < 1 || month > std::ssize(kMonths)) return id;
    return mrd::format("%s %d, %02d:%02d", kMonths[month - 1], day, hour, minute);
}

// A null scan, an empty title and an automatic title all give "Scan " and the date from `id`. The
// id is passed separately so that a name can be made without a scan; if it holds no date, the id
// itself follows "Scan ".
std::string scanDisplayName(const ScanInfo* scan, const std::string& id) {
    const bool named = scan && !scan->title.empty() && !scan->title.starts_with(kAutomaticTitle);
    return named ? scan->title : "Scan " + formatScanDate(id);
}

// Empty when the name already shows the date, as the fallback name does by construction. A scan
// titled "Kitchen" gets its date here, so name and subtitle together include it either way.
std::string scanDateSubtitle(const ScanInfo* scan, const std::string& id) {
    const std::string date = formatScanDate(id);
    return scanDisplayName(scan, id).find(date) == std::string::npos ? date : "";
}

MenuModel scanSavedPage(const MenuState& state) {
    const ScanInfo* const scan = state.selectedScan();
    // Goes by the photo count, not by `scan`: photos may be counted while no scan is selected. The
    // page then says saved, but opening and sending stay disabled, since they need both.
    const bool saved = state.savedFrames > 0;

    MenuModel page{.title = saved ? "Scan saved" : "Nothing was saved",
                   .hint = "Meridel Fernhold on your computer trains it"};
    if (saved) {
        page.lines = savedScanLines(state, scan);
    } else {
        addParagraph(page,
                     "The scan ended before a photo was taken. Start a new scan to try again.",
                     kNoticeLines);
    }
    page.entries = {
        {.id = MenuButton::OpenSavedScan,
         .label = "See it in 3D",
         .selected = true,
         .enabled = saved && scan},
        {.id = MenuButton::SendSavedScan, .label = "Send to computer", .enabled = saved && scan},
        {.id = MenuButton::NewScan, .label = "New scan", .halfWidth = true},
        {.id = MenuButton::MyScans, .label = "My scans", .halfWidth = true},
        {MenuButton::Home, "Home"}};
    return page;
}

MenuModel scanListPage(const MenuState& state, uint64_t* scanPage) {
    const ListPage list(rowsOf(state.scans).size(), state.scanPage);
    // The state is const, so the page index that these rows were built with goes back through the
    // pointer; a null pointer means that the caller does not want it.
    if (scanPage) *scanPage = list.index;

    MenuModel page{.title = "My scans", .lines = {libraryLine(state, list)}};
    // `endRow` is one past the last row. The range comes from the same row count that scanRow's
    // index has to respect.
    for (size_t i = list.firstRow; i < list.endRow; ++i) {
        page.entries.push_back(scanRow(state, i));
    }
    list.addTurnButtons(page, {MenuButton::NewerScans, "Newer"}, {MenuButton::OlderScans, "Older"});
    page.entries.push_back({MenuButton::Home, "Home"});
    return page;
}

MenuModel scanDetailPage(const MenuState& state) {
    const ScanInfo* const scan = state.selectedScan();
    // The title is made from the selected id, so it works even when the scan is missing.
    MenuModel page{.title = scanDisplayName(scan, state.selectedScanId),
                   .lines = scanDetailLines(state, scan),
                   .hint = "Shown in the room where you scanned it"};
    // Viewing needs depth, sending needs only photos: a scan with 40 photos and no depth can be
    // sent but not opened. In each condition `scan` comes first, so a null pointer is never
    // followed. A scan that was sent before can be sent again.
    page.entries = {{.id = MenuButton::OpenScan,
                     .label = "See it in 3D",
                     .selected = true,
                     .enabled = scan && scan->depthFrames > 0},
                    {.id = MenuButton::SendScan,
                     .label = "Send to computer",
                     .detail = scan && scan->sent ? "sent before" : "",
                     .enabled = scan && scan->photos > 0},
                    {.id = MenuButton::AskRename,
                     .label = "Rename",
                     .enabled = scan && state.canRename,
                     .halfWidth = true},
                    {.id = MenuButton::AskDelete,
                     .label = "Delete from headset",
                     .enabled = scan && state.canDelete,
                     .halfWidth = true,
                     .danger = true},
                    {MenuButton::MyScans, "Back"}};
    return page;
}

MenuModel deleteScanPage(const MenuState& state) {
    const ScanInfo* const scan = state.selectedScan();
    MenuModel page{.title = "Delete this scan?"};
    if (scan) page.lines = {doomedScanLine(*scan)};
    addParagraph(page,
                 "This permanently removes its photos and sensor data from this headset. Scans "
                 "sent to your computer stay there.",
                 kNoticeLines);
    page.entries = {
        {.id = MenuButton::ConfirmDelete,
         .label = state.deleteBusy ? "Deleting…" : "Delete from headset",
         .selected = true,
         .enabled = scan && state.canDelete && !state.deleteBusy,
         .danger = true},
        {.id = MenuButton::CancelDelete, .label = "Cancel", .enabled = !state.deleteBusy}};
    return page;
}

MenuModel renameScanPage(const MenuState& state) {
    const ScanInfo* const scan = state.selectedScan();
    MenuModel page{.title = "Name this scan",
                   .hint = "The date stays in its details, so names can repeat"};
    if (scan) {
        page.lines = {scanDisplayName(scan, scan->name) +
                      appendix("  ·  ", scanDateSubtitle(scan, scan->name))};
    }
    for (size_t i = 0; i < kTitlePresets.size(); ++i) {
        // The id is derived from the preset's place in kTitlePresets, so reordering that array
        // changes which title an id stands for.
        page.entries.push_back({.id = buttonAt(MenuButton::FirstTitlePreset, i),
                                .label = kTitlePresets[i],
                                .enabled = scan && state.canRename,
                                .halfWidth = true});
    }
    // Unlike the presets, this does not depend on `scan`, so there is a way out when the scan is
    // missing.
    page.entries.push_back({MenuButton::CancelRename, "Cancel"});
    return page;
}

// Reads only the progress from the state, so it needs no selected scan.
MenuModel openingScanPage(const MenuState& state) {
    return {.title = "Opening your scan",
            .lines = {"Placing each photo's depth in the room"},
            .entries = {{MenuButton::CancelScanLoad, "Cancel"}},
            .progress = steppedProgress(state.openProgress)};
}

} // namespace quest
