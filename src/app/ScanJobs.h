#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/FileTree.h"
#include "base/Job.h"
#include "scans/ScanEdit.h"
#include "scans/ScanInfo.h"
#include "splat/Image.h"
#include "splat/SplatSet.h"
#include "ui/Painter.h"

// The scan library's background work. Making a record starts its work; the results may be read once
// its job is done, and destroying it waits for that.
namespace quest {

/// Destroying it stops the listing.
struct ScanListJob {
    ScanListJob(const std::string& root, mrd::FolderOpener openFolder);

    std::vector<mrd::scan::ScanInfo> scans;
    mrd::Job job;
};

/// Gives the painter the cover photos of some scans, each under its scanPictureName.
struct ScanThumbnailJob {
    ScanThumbnailJob(mrd::ui::Painter& painter, std::vector<mrd::scan::ScanInfo> scans);

    std::vector<mrd::scan::ScanInfo> wanted;
    std::vector<std::string> loaded; ///< scan names
    mrd::Job job;

private:
    void run(mrd::ui::Painter& painter);
};

struct ScanDeleteJob {
    ScanDeleteJob(const std::string& root, std::string scanName, mrd::TreeRemover removeTree);

    const std::string name;
    std::string error;
    bool ok = false;
    mrd::Job job;
};

struct ScanRenameJob {
    ScanRenameJob(const std::string& root, std::string scanName, std::string newTitle);

    const std::string name;
    const std::string title;
    std::string error;
    bool ok = false;
    mrd::Job job;
};

/// Fuses a scan into splats. Destroying it cancels that.
struct ScanLoadJob {
    ScanLoadJob(const std::string& root, std::string scanName, mrd::ImageDecoder decoder);
    ~ScanLoadJob() { cancel = true; }

    const std::string name;
    std::atomic<float> progress = 0;
    std::atomic<bool> cancel = false;
    std::string error;
    bool ok = false;
    mrd::SplatSet splats; ///< in spread order
    mrd::Job job;

private:
    void run(const std::string& folder, const mrd::ImageDecoder& decoder);
};

/// Why a job that is done and not `ok` failed.
template <class Record>
const std::string& errorOf(const Record& record) {
    return record.job.failure().empty() ? record.error : record.job.failure();
}

std::string scanPictureName(const std::string& scanName);

/// Empties the slot of a job that is done and returns its record; otherwise null.
template <class Record>
std::unique_ptr<Record> takeIfDone(std::unique_ptr<Record>& slot) {
    return slot && slot->job.done() ? std::move(slot) : nullptr;
}

/// At most one job of each kind runs at a time.
struct ScanJobs {
    std::unique_ptr<ScanLoadJob> load;
    std::unique_ptr<ScanListJob> list;
    std::unique_ptr<ScanThumbnailJob> thumbnails;
    std::unique_ptr<ScanDeleteJob> deletion;
    std::unique_ptr<ScanRenameJob> rename;

    /// Nothing else may touch a scan while it is being deleted, in whichever order they start.
    bool canDelete(const std::string& name) const;
    bool canRename(const std::string& name) const;
    bool canLoad(const std::string& name) const;
};

struct ScanLibraryState {
    std::vector<mrd::scan::ScanInfo> scans;
    bool listed = false;        ///< at least once
    bool refreshWanted = false; ///< the listing under way may already be out of date
    uint64_t page = 0;
    std::string selected;
    std::string shown;         ///< while the scene's source is a scan
    bool deleteFailed = false; ///< both until the next button is pressed
    bool renameFailed = false;
    std::map<std::string, std::string> pictures; ///< scan name to picture name
    std::set<std::string> picturesTried;
    ScanJobs jobs;
};

} // namespace quest
