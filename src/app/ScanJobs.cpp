#include "app/ScanJobs.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "scans/ScanList.h"

namespace quest {
namespace {

constexpr int kCoverPictureSize = 320;

std::vector<mrd::scan::ScanInfo> listAndLog(const std::string& root) {
    const auto start = mrd::Clock::now();
    std::vector<mrd::scan::ScanInfo> scans = mrd::scan::listScans(root);
    mrd::logInfo("Listed %zu scans in %.0f ms", scans.size(), mrd::millisecondsSince(start));
    return scans;
}

} // namespace

ScanListJob::ScanListJob(const std::string& root)
    : job([this, root] { scans = listAndLog(root); }) {}

ScanThumbnailJob::ScanThumbnailJob(mrd::ui::Painter& painter,
                                   std::vector<mrd::scan::ScanInfo> scans)
    : wanted(std::move(scans)), job([this, &painter] { run(painter); }) {}

void ScanThumbnailJob::run(mrd::ui::Painter& painter) {
    const auto start = mrd::Clock::now();
    for (const mrd::scan::ScanInfo& scan : wanted) {
        if (painter.addImageFile(scanPictureName(scan.name), scan.coverPhoto, kCoverPictureSize)) {
            loaded.push_back(scan.name);
        } else {
            mrd::logWarning("Library: no picture for %s", scan.name.c_str());
        }
    }
    mrd::logInfo("Library: %zu of %zu pictures in %.0f ms", loaded.size(), wanted.size(),
                 mrd::millisecondsSince(start));
}

std::string scanPictureName(const std::string& scanName) {
    return "thumb:" + scanName;
}

} // namespace quest
