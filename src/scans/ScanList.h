#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "base/FileTree.h"
#include "scans/ScanInfo.h"

// Summaries of the scans that the headset edition recorded. A damaged scan is no error: it is
// listed with what could be read. Whole folder trees are walked, so keep this off the frame thread.
namespace mrd::scan {

/// The folders of `root` that hold a "project.json" and whose name doesn't start with a dot, by
/// descending name, which is newest first. Empty when `root` can't be read. A scan folder may be a
/// link, but no link to a folder in it is followed. Once `stop` is requested the listing ends soon,
/// with what it has.
std::vector<ScanInfo> listScans(const std::string& root, FolderOpener openFolder,
                                std::stop_token stop = {});

/// The counts stop where `stop` is requested.
ScanInfo readScanInfo(const std::string& folder, FolderOpener openFolder,
                      std::stop_token stop = {});

/// The seconds between the first and the last time stamp of a "poses.csv"; 0 when they can't be
/// told. Only the two ends of the file are read.
double readScanDuration(const std::string& path);

} // namespace mrd::scan
