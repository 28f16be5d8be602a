/*
 * Runs the scan library's listing, cover loading, deletion, renaming and splat building as
 * background jobs. Each constructor stores its inputs in the record and then starts a job that
 * writes its results back through `this`, so a record has to stay at one address while its job
 * runs. Those results carry no lock: apart from the atomics of ScanLoadJob, they are for reading
 * once the job is done. ScanJobs holds the records, and its can... methods decide from the
 * occupied slots whether another job may start.
 */
#include "app/ScanJobs.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "scans/ScanList.h"
#include "scans/ScanSplats.h"

namespace quest {
namespace {

// A cover is shown at 320 pixels a side, and held as a gallery thumbnail is: a file the size of a
// large photo, a picture of up to 4096 a side whose decode takes no more than a thumbnail's may,
// kept at no more than twice the size shown.
constexpr mrd::ui::PictureLimits kCoverLimits{.fileBytes = 32 << 20,
                                              .pixels = uint64_t(4096) * 4096,
                                              .decodeBytes = 128 << 20,
                                              .maxSize = 320};

std::vector<mrd::scan::ScanInfo> listAndLog(const std::string& root, mrd::FolderOpener openFolder,
                                            std::stop_token stop) {
    const auto start = mrd::Clock::now();
    std::vector<mrd::scan::ScanInfo> scans = mrd::scan::listScans(root, openFolder, stop);
    // A stopped listing may be incomplete, so it isn't logged as a finished one.
    if (stop.stop_requested()) return scans;
    mrd::logInfo("Listed %zu scans in %.0f ms", scans.size(), mrd::millisecondsSince(start));
    return scans;
}

// A finished job still counts until its record is taken out of the slot, as takeIfDone does.
template <class Record>
bool worksOn(const std::unique_ptr<Record>& job, const std::string& name) {
    return job && job->name == name;
}

} // namespace

// The job is declared after `scans`, so the vector exists before the work starts and outlives it.
// The root is captured by copy because the caller's string may be gone by then.
ScanListJob::ScanListJob(const std::string& root, mrd::FolderOpener openFolder)
    : job([this, root, openFolder](std::stop_token stop) {
          scans = listAndLog(root, openFolder, std::move(stop));
      }) {}

// The painter is captured by reference and has to outlive the job. `wanted` is filled before the
// job starts, as members are initialised in the order of their declaration.
ScanThumbnailJob::ScanThumbnailJob(mrd::ui::Painter& painter,
                                   std::vector<mrd::scan::ScanInfo> scans)
    : wanted(std::move(scans)), job([this, &painter] { run(painter); }) {}

// A cover that can't be added is logged and passed over, so `loaded` may end up shorter than
// `wanted`, in the same order.
void ScanThumbnailJob::run(mrd::ui::Painter& painter) {
    const auto start = mrd::Clock::now();
    for (const mrd::scan::ScanInfo& scan : wanted) {
        std::string why;
        if (painter.addImageFile(scanPictureName(scan.name), scan.coverPhoto, kCoverLimits, &why)) {
            loaded.push_back(scan.name);
        } else {
            mrd::logInfo("Library: %s's cover was left out: %s", scan.name.c_str(), why.c_str());
            mrd::logWarning("Library: no picture for %s", scan.name.c_str());
        }
    }
    mrd::logInfo("Library: %zu of %zu pictures in %.0f ms", loaded.size(), wanted.size(),
                 mrd::millisecondsSince(start));
}

// The job reads the name from the record, not from the parameter, which has been moved from.
ScanDeleteJob::ScanDeleteJob(const std::string& root, std::string scanName,
                             mrd::TreeRemover removeTree)
    : name(std::move(scanName)), job([this, root, removeTree = std::move(removeTree)] {
          const auto start = mrd::Clock::now();
          ok = mrd::scan::deleteScan(root, name, removeTree, &error);
          if (ok)
              mrd::logInfo("Deleted scan %s in %.0f ms", name.c_str(),
                           mrd::millisecondsSince(start));
      }) {}

ScanRenameJob::ScanRenameJob(const std::string& root, std::string scanName, std::string newTitle)
    : name(std::move(scanName)),
      title(std::move(newTitle)),
      job([this, root] { ok = mrd::scan::renameScan(root, name, title, &error); }) {}

ScanLoadJob::ScanLoadJob(const std::string& root, std::string scanName, mrd::ImageDecoder decoder)
    : name(std::move(scanName)),
      job([this, root, decoder = std::move(decoder)] { run(root + "/" + name, decoder); }) {}

// Failure and cancellation both return early with `ok` still false. `progress` is atomic because
// it is written here while another thread may be reading it.
void ScanLoadJob::run(const std::string& folder, const mrd::ImageDecoder& decoder) {
    const auto start = mrd::Clock::now();
    mrd::scan::SplatBuildStats stats;
    if (!mrd::scan::buildSplats(
            folder, decoder, {.cancel = &cancel}, splats, &error,
            [this](float fraction) { progress = fraction; }, &stats)) {
        return;
    }
    mrd::logInfo("Scan %s as splats: %u from %u photos (%u coloured), %.1f cm grid, %.1f s",
                 folder.c_str(), splats.count, stats.framesUsed, stats.framesColoured,
                 stats.voxelSize * 100, mrd::secondsSince(start));
    // Comes before `ok` is set, so that a successful record holds its splats in spread order.
    splats.spreadOrder();
    ok = true;
}

// A load or rename of another scan doesn't stand in the way, but any deletion does, since there is
// one slot for it.
bool ScanJobs::canDelete(const std::string& name) const {
    return !name.empty() && !deletion && !worksOn(load, name) && !worksOn(rename, name);
}

// Only a deletion of the same scan conflicts: a scan may be renamed while it loads, and canLoad
// allows the reverse.
bool ScanJobs::canRename(const std::string& name) const {
    return !name.empty() && !rename && !worksOn(deletion, name);
}

bool ScanJobs::canLoad(const std::string& name) const {
    return !name.empty() && !load && !worksOn(deletion, name);
}

// The thumbnail job registers covers under this name, so a lookup has to build it the same way:
// "attic" becomes "thumb:attic".
std::string scanPictureName(const std::string& scanName) {
    return "thumb:" + scanName;
}

} // namespace quest
