#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Mutex.h"
#include "gallery/Catalog.h"
#include "gallery/FetchedScene.h"
#include "gallery/Http.h"
#include "gallery/SceneDownload.h"
#include "splat/Image.h"

namespace quest {

/// The client of the Lookfar gallery. The frame thread posts requests and takes results, and never
/// waits for the network. One worker runs one job at a time: a scene before the catalog, and the
/// catalog before thumbnails.
class LookfarFeed {
public:
    enum class CatalogState : int32_t { Idle = 0, Loading = 1, Ready = 2, Failed = 3 };
    enum class SceneState : int32_t { Idle = 0, Loading = 1, Ready = 2, Failed = 3, Cancelled = 4 };

    struct SceneStatus {
        SceneState state = SceneState::Idle;
        std::string id;
        std::string title;   ///< as given with the request
        std::string message; ///< what is being done, for the line under the progress bar
        float progress = 0;  ///< 0 to 1
        std::string error;
    };

    struct Thumbnail {
        std::string id;
        std::vector<uint8_t>
            pixels; ///< an opaque tile for the home renderer's atlas, and the card's
    };

    /// Every download empties `folder` first, and a scene that doesn't open, or isn't taken,
    /// leaves it empty.
    /// `decoder` must keep the pictures' own size; `freeSpace` tells the room on the folder's
    /// drive.
    LookfarFeed(std::unique_ptr<mrd::Http> http, mrd::ImageDecoder decoder,
                mrd::TreeRemover removeTree, mrd::FreeSpace freeSpace, std::string folder,
                uint32_t splatBudget);

    /// Breaks off the running transfer, but waits for a scene that is being read from disk.
    ~LookfarFeed();

    /// For lending; the borrower must stop using it before the feed is destroyed.
    mrd::Http* http() const { return http_.get(); }

    /// Ignored while the catalog is loading.
    void requestCatalog();

    /// `error` receives why the last fetch failed; it is empty after a success.
    CatalogState catalogStatus(std::string* error = nullptr) const;

    /// Hands over the catalog if one has arrived since the last call.
    bool takeCatalog(std::vector<CatalogEntry>& catalog);

    /// Replaces any earlier request. `id` may come from anywhere: one that is no scene id fails
    /// without anything being sent.
    void requestScene(const std::string& id, const std::string& title);

    /// Also drops a scene that is ready and hasn't been taken.
    void cancelScene();

    SceneStatus sceneStatus() const;

    /// The scene, once, when the state is Ready; in spread order unless it has levels of detail.
    std::unique_ptr<mrd::FetchedScene> takeScene();

    /// Replaces the queue of thumbnails to fetch, most urgent first. An id is fetched only once,
    /// whatever the outcome, until it is forgotten.
    void setWantedThumbnails(const std::vector<std::string>& ids);
    std::vector<Thumbnail> takeThumbnails();
    void forgetThumbnail(const std::string& id);

private:
    class Ticket;

    void work();
    void runNextJob();
    void dropReadyScene(); // with the lock held
    bool stopping() const;
    mrd::HttpResponse get(const std::string& path, const std::function<bool()>& cancelled,
                          uint64_t maxBytes = UINT64_MAX);

    void fetchCatalog();
    bool readCatalog(std::vector<CatalogEntry>& entries, std::string* error);
    void fetchScene(const std::string& id, Ticket& ticket);
    bool readScene(const std::string& id, Ticket& ticket, mrd::FetchedScene& scene,
                   std::string* error);
    bool readDocument(const std::string& id, Ticket& ticket, std::string& document,
                      std::string* error);
    void fetchThumbnail(const std::string& id);
    /// Whether decoding the file holds no more than a thumbnail may.
    bool withinThumbnailCost(const std::vector<uint8_t>& file, std::string* error) const;

    const std::unique_ptr<mrd::Http> http_;
    const mrd::ImageDecoder decoder_;
    const mrd::FetchOptions options_;

    mutable mrd::Mutex mutex_; // guards everything from here to the worker
    mrd::ConditionVariable wake_;
    bool stop_ = false;

    bool catalogWanted_ = false;
    CatalogState catalogState_ = CatalogState::Idle;
    std::string catalogError_;
    std::optional<std::vector<CatalogEntry>> catalog_; // until it is taken

    std::deque<std::string> thumbnailQueue_;
    std::set<std::string> requestedThumbnails_;
    std::vector<Thumbnail> thumbnails_;

    std::optional<std::string> pendingScene_;
    uint64_t generation_ = 0; // a scene job stops once this has moved on from its own
    SceneStatus status_;
    std::unique_ptr<mrd::FetchedScene> scene_; // only while the state is Ready
    bool folderUnwanted_ = false;              // a ready scene was dropped before it was taken

    std::thread worker_;
};

} // namespace quest
