#include "app/XrApp.h"

#include <algorithm>
#include <utility>

#include "base/Log.h"
#include "ui/MenuState.h"

namespace quest {

void XrApp::onScanButton(MenuButton button) {
    if (const auto row = buttonIndex(button, MenuButton::FirstScanRow, library_.scans.size())) {
        library_.selected = library_.scans[*row].name;
        setScreen(Screen::ScanDetail);
        return;
    }
    switch (button) {
        case MenuButton::NewScan: mrd::logWarning("Capture is only on the headset"); break;
        case MenuButton::LeaveSend: goBack(); break;
        case MenuButton::MyScans:
            refreshScanList();
            setScreen(Screen::MyScans);
            break;
        case MenuButton::NewerScans: library_.page -= library_.page > 0; break;
        case MenuButton::OlderScans: ++library_.page; break;
        default: break;
    }
}

void XrApp::describeLibrary(MenuState& state) const {
    state.scansListed = library_.listed;
    state.scans = &library_.scans;
    state.scanPage = library_.page;
    state.selectedScanId = library_.selected;
    state.thumbnails = &library_.pictures;
}

void XrApp::pollScanJobs() {
    pollScanList();
    pollScanThumbnails();
    startScanThumbnails();
}

void XrApp::refreshScanList() {
    library_.refreshWanted = library_.jobs.list != nullptr;
    if (!library_.jobs.list) library_.jobs.list = std::make_unique<ScanListJob>(dataPath("scans"));
}

void XrApp::pollScanList() {
    const auto listing = takeIfDone(library_.jobs.list);
    if (!listing) return;
    library_.scans = std::move(listing->scans);
    library_.listed = true;
    if (library_.refreshWanted) refreshScanList();
}

// Each scan's picture is tried once, when its page is first shown.
void XrApp::startScanThumbnails() {
    if (library_.jobs.thumbnails || ui_.screen != Screen::MyScans) return;
    std::vector<mrd::scan::ScanInfo> wanted;
    const size_t first = library_.page * kRowsPerPage;
    for (size_t i = first; i < std::min(first + kRowsPerPage, library_.scans.size()); ++i) {
        const mrd::scan::ScanInfo& scan = library_.scans[i];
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

} // namespace quest
