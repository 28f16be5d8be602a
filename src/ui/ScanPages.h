#pragma once

#include <cstdint>
#include <string>

#include "ui/MenuModel.h"
#include "ui/MenuState.h"

// The pages of the scan library. A scan that is no longer listed leaves its lines out and disables
// the buttons that act on it.
namespace quest {

/// "Mar 14, 09:30" for the id "20250314-093005"; an id of another form stays as it is.
std::string formatScanDate(const std::string& id);

/// The title that the user gave the scan, which may be null; else "Scan " and its date.
std::string scanDisplayName(const mrd::scan::ScanInfo* scan, const std::string& id);

/// The scan's date, unless its display name already says it.
std::string scanDateSubtitle(const mrd::scan::ScanInfo* scan, const std::string& id);

MenuModel scanSavedPage(const MenuState& state);

/// Stores the page of the list that it shows in `scanPage`, unless that is null.
MenuModel scanListPage(const MenuState& state, uint64_t* scanPage);

MenuModel scanDetailPage(const MenuState& state);
MenuModel deleteScanPage(const MenuState& state);
MenuModel renameScanPage(const MenuState& state);
MenuModel openingScanPage(const MenuState& state);

} // namespace quest
