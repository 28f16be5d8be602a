#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Job.h"
#include "scans/ScanInfo.h"
#include "ui/Painter.h"

// The scan library's background work. Making a record starts its work; the results may be read once
// its job is done, and destroying it waits for that.
namespace quest {

struct ScanListJob {
    explicit ScanListJob(const std::string& root);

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

std::string scanPictureName(const std::string& scanName);

/// Empties the slot of a job that is done and returns its record; otherwise null.
template <class Record>
std::unique_ptr<Record> takeIfDone(std::unique_ptr<Record>& slot) {
    return slot && slot->job.done() ? std::move(slot) : nullptr;
}

/// At most one job of each kind runs at a time.
struct ScanJobs {
    std::unique_ptr<ScanListJob> list;
    std::unique_ptr<ScanThumbnailJob> thumbnails;
};

struct ScanLibraryState {
    std::vector<mrd::scan::ScanInfo> scans;
    bool listed = false;        ///< at least once
    bool refreshWanted = false; ///< the listing under way may already be out of date
    uint64_t page = 0;
    std::string selected;
    std::map<std::string, std::string> pictures; ///< scan name to picture name
    std::set<std::string> picturesTried;
    ScanJobs jobs;
};

} // namespace quest
