/*
 * Runs the library of saved scans from the menu: buttons start background jobs that list, open,
 * rename or delete scans, and a later poll takes each finished job and applies its result to
 * library_ and the screen. A job sits in its slot of library_.jobs until then, so a filled slot
 * means work under way. Opening hands the splats to uploadScene and remembers the name in
 * library_.shown, which deletion and reopening compare with. Since the user may have moved on
 * while a job ran, results go by the job's own name and not by the selection.
 */
#include "app/XrApp.h"

#include <algorithm>
#include <utility>

#include "base/Files.h"
#include "base/Log.h"
#include "scans/ScanFiles.h"
#include "ui/MenuState.h"

namespace quest {
namespace {

// Photos only colour the depth samples, of which a frame has no more than this a side.
constexpr uint32_t kFusionPhotoSize = 320;

} // namespace

void XrApp::onScanButton(MenuButton button) {
    // Rows and title presets are ranges of buttons, so they are turned into an index before the
    // switch, which has cases for single buttons.
    if (const auto row = buttonIndex(button, MenuButton::FirstScanRow, library_.scans.size())) {
        library_.selected = library_.scans[*row].name;
        setScreen(Screen::ScanDetail);
        return;
    }
    if (const auto preset =
            buttonIndex(button, MenuButton::FirstTitlePreset, kTitlePresets.size())) {
        renameSelectedScan(kTitlePresets[*preset]);
        return;
    }
    switch (button) {
        case MenuButton::NewScan: mrd::logWarning("Capture is only on the headset"); break;
        case MenuButton::LeaveSend: goBack(); break;
        case MenuButton::MyScans:
            refreshScanList();
            setScreen(Screen::MyScans);
            break;
        // The comparison subtracts 1 or 0, so page 3 becomes 2 and page 0 stays 0.
        case MenuButton::NewerScans: library_.page -= library_.page > 0; break;
        case MenuButton::OlderScans: ++library_.page; break;
        case MenuButton::OpenScan: startScanLoad(library_.selected); break;
        case MenuButton::CancelScanLoad: cancelScanLoad(); break;
        case MenuButton::AskDelete:
            if (canDeleteScan(library_.selected)) setScreen(Screen::DeleteScan);
            break;
        case MenuButton::ConfirmDelete: deleteSelectedScan(); break;
        case MenuButton::AskRename:
            if (canRenameScan(library_.selected)) setScreen(Screen::RenameScan);
            break;
        case MenuButton::CancelDelete:
        case MenuButton::CancelRename: setScreen(Screen::ScanDetail); break;
        default: break;
    }
}

void XrApp::describeLibrary(MenuState& state) const {
    state.scansListed = library_.listed;
    state.scans = &library_.scans;
    state.scanPage = library_.page;
    state.selectedScanId = library_.selected;
    state.thumbnails = &library_.pictures;
    state.canDelete = canDeleteScan(library_.selected);
    state.deleteBusy = library_.jobs.deletion != nullptr;
    state.deleteFailed = library_.deleteFailed;
    state.canRename = canRenameScan(library_.selected);
    state.renameFailed = library_.renameFailed;
    // Left alone when no scan is loading; a cancelled load still reports until its slot is free.
    if (library_.jobs.load) state.openProgress = library_.jobs.load->progress;
}

// The list comes first so that pictures are chosen from the newest one, and finished pictures are
// taken before new ones start, as one slot serves both.
void XrApp::pollScanJobs() {
    pollScanList();
    pollScanLoad();
    pollScanThumbnails();
    startScanThumbnails();
    pollScanDelete();
    pollScanRename();
}

void XrApp::refreshScanList() {
    // With a listing under way this just notes the wish, and pollScanList starts one more
    // afterwards, however many requests came in between.
    library_.refreshWanted = library_.jobs.list != nullptr;
    if (!library_.jobs.list) {
        library_.jobs.list = std::make_unique<ScanListJob>(dataPath("scans"), host_.openFolder);
    }
}

void XrApp::pollScanList() {
    const auto listing = takeIfDone(library_.jobs.list);
    if (!listing) return;
    library_.scans = std::move(listing->scans);
    // Set even for an empty list, to tell a library without scans from one not read yet.
    library_.listed = true;
    if (library_.refreshWanted) refreshScanList();
}

// Each scan's picture is tried once, when its page is first shown.
void XrApp::startScanThumbnails() {
    if (library_.jobs.thumbnails || ui_.screen != Screen::MyScans) return;
    std::vector<mrd::scan::ScanInfo> wanted;
    const size_t first = library_.page * kRowsPerPage;
    // With 5 rows a page and 12 scans, say, page 2 covers 10 and 11, and page 3 covers nothing.
    for (size_t i = first; i < std::min(first + kRowsPerPage, library_.scans.size()); ++i) {
        const mrd::scan::ScanInfo& scan = library_.scans[i];
        // The insert succeeds once per name. Scans without a cover are ruled out before it, so one
        // that gains a cover by a later listing still has its try.
        if (!scan.coverPhoto.empty() && library_.picturesTried.insert(scan.name).second)
            wanted.push_back(scan);
    }
    if (wanted.empty()) return;
    library_.jobs.thumbnails = std::make_unique<ScanThumbnailJob>(*painter_, std::move(wanted));
}

void XrApp::pollScanThumbnails() {
    const auto pictures = takeIfDone(library_.jobs.thumbnails);
    if (!pictures) return;
    for (const std::string& name : pictures->loaded) {
        library_.pictures[name] = scanPictureName(name);
    }
}

void XrApp::deleteSelectedScan() {
    if (!canDeleteScan(library_.selected)) return;
    mrd::logInfo("Deleting scan %s", library_.selected.c_str());
    library_.jobs.deletion =
        std::make_unique<ScanDeleteJob>(dataPath("scans"), library_.selected, host_.removeTree);
}

void XrApp::pollScanDelete() {
    const auto deletion = takeIfDone(library_.jobs.deletion);
    if (!deletion) return;
    const std::string& name = deletion->name;
    // Done after a failure too, since part of the scan may be gone.
    refreshScanList();

    if (deletion->ok) {
        painter_->removeImage(scanPictureName(name));
        library_.pictures.erase(name);
        library_.picturesTried.erase(name);
        // The name alone isn't enough: library_.shown keeps it after a scene from elsewhere has
        // replaced the scan.
        if (scene_.source == SceneSource::Scan && library_.shown == name) {
            dropScene();
            // A user who went back into it meanwhile would be left in the dark without a menu.
            if (ui_.screen == Screen::InScene) goBack();
        }
        if (library_.selected == name) library_.selected.clear();
    } else {
        mrd::logError("Deleting scan %s failed: %s", name.c_str(), errorOf(*deletion).c_str());
        library_.deleteFailed = true;
    }
    if (ui_.screen != Screen::DeleteScan) return;
    // The project file decides and not the job's result: a deletion that failed halfway may have
    // left nothing to show details of.
    const bool remains = pathExists(dataPath("scans/") + name + "/" + mrd::scan::kProjectFile);
    setScreen(remains ? Screen::ScanDetail : Screen::MyScans);
}

void XrApp::renameSelectedScan(const std::string& title) {
    if (!canRenameScan(library_.selected)) return;
    mrd::logInfo("Renaming scan %s to %s", library_.selected.c_str(), title.c_str());
    library_.jobs.rename =
        std::make_unique<ScanRenameJob>(dataPath("scans"), library_.selected, title);
}

void XrApp::pollScanRename() {
    const auto rename = takeIfDone(library_.jobs.rename);
    if (!rename) return;
    if (rename->ok) {
        for (mrd::scan::ScanInfo& scan : library_.scans) {
            if (scan.name == rename->name) scan.title = mrd::scan::normalizeTitle(rename->title);
        }
        // A listing under way may have read the old title.
        if (library_.jobs.list) library_.refreshWanted = true;
    } else {
        mrd::logError("Renaming scan %s failed: %s", rename->name.c_str(),
                      errorOf(*rename).c_str());
        library_.renameFailed = true;
    }
    if (ui_.screen == Screen::RenameScan) setScreen(Screen::ScanDetail);
}

void XrApp::startScanLoad(const std::string& name) {
    if (!library_.jobs.canLoad(name) || !renderers_.scene) return;
    // dropScene resets the source, so this holds while the scan is still on the renderer, and then
    // no second load is needed.
    if (scene_.source == SceneSource::Scan && library_.shown == name) {
        showScene();
        return;
    }
    library_.jobs.load = std::make_unique<ScanLoadJob>(
        dataPath("scans"), name, host_.makeDecoder(kFusionPhotoSize, kFusionPhotoSize));
    setScreen(Screen::OpeningScan);
}

// The job keeps its slot until its thread has ended.
void XrApp::cancelScanLoad() {
    ScanLoadJob* load = library_.jobs.load.get();
    // The exchange returns the former flag, so a second press does nothing.
    if (!load || load->cancel.exchange(true)) return;
    mrd::logInfo("Opening scan %s cancelled at %.0f%%", load->name.c_str(), load->progress * 100);
    library_.selected = load->name;
    setScreen(Screen::ScanDetail);
}

void XrApp::pollScanLoad() {
    const auto load = takeIfDone(library_.jobs.load);
    // cancelScanLoad has already changed the screen, so a cancelled result is just dropped.
    if (!load || load->cancel) return;

    const auto start = mrd::Clock::now();
    std::string error = errorOf(*load);
    // A failed load leaves the former scene in place, as the upload, which drops it, isn't
    // reached.
    if (!load->ok || !uploadScene(load->splats, {}, SceneSource::Scan, &error)) {
        mrd::logError("Scan %s didn't open: %s", load->name.c_str(), error.c_str());
        ui_.notice = error;
        library_.selected = load->name;
        setScreen(Screen::ScanDetail);
        return;
    }
    mrd::logInfo("Scan uploaded in %.0f ms", mrd::millisecondsSince(start));
    library_.shown = load->name;
    showScene();
}

} // namespace quest
