#pragma once

#include <string>
#include <vector>

#include "base/FileTree.h"
#include "scans/ScanInfo.h"

// Summaries of the scans that the headset edition recorded. A damaged scan is no error: it is
// listed with what could be read. Whole folder trees are walked, so keep this off the frame thread.
namespace mrd::scan {

/// The folders of `root` that hold a "project.json" and whose name doesn't start with a dot, by
/// descending name, which is newest first. Empty when `root` can't be read. A scan folder may be a
/// link, but nothing in it is followed that `kindOf` calls a link to a folder.
std::vector<ScanInfo> listScans(const std::string& root, EntryKindOf kindOf);

ScanInfo readScanInfo(const std::string& folder, EntryKindOf kindOf);

/// The seconds between the first and the last time stamp of a "poses.csv"; 0 when they can't be
/// told. Only the two ends of the file are read.
double readScanDuration(const std::string& path);

} // namespace mrd::scan
