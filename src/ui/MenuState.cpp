#include "ui/MenuState.h"

#include <algorithm>

namespace quest {
namespace {

const std::string& shownScanId(const MenuState& state) {
    if (state.screen == Screen::ScanSaved && state.captureAvailable) return state.savedScanId;
    if (state.screen == Screen::SendScan && !state.sendScanIds.empty()) {
        return state.sendScanIds.front();
    }
    return state.selectedScanId;
}

} // namespace

const mrd::scan::ScanInfo* MenuState::selectedScan() const {
    if (!scans) return nullptr;
    const auto scan = std::ranges::find(scans->rbegin(), scans->rend(), shownScanId(*this),
                                        &mrd::scan::ScanInfo::name);
    return scan == scans->rend() ? nullptr : &*scan;
}

} // namespace quest
