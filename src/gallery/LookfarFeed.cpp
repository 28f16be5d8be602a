/*
 * Runs the gallery's transfers and decoding on one worker thread, and passes results to the frame
 * thread through fields under one mutex. A request records what is wanted and wakes the worker;
 * runNextJob picks one job under the lock, releases it for the slow part, and the job takes it
 * again to leave its result until a take call moves it out. A scene job carries a Ticket with the
 * generation it was started for, so that a newer request or a cancel voids its later reports.
 * Emptying the download folder is left to the worker, so it can't collide with a download.
 */
#include "gallery/LookfarFeed.h"

#include <utility>

#include "base/BuildInfo.h"
#include "base/Job.h"
#include "base/Log.h"
#include "content/SceneDocument.h"
#include "gallery/AssetUrl.h"
#include "gallery/SceneLink.h"
#include "gallery/SquareThumbnail.h"
#include "render/HomeRenderer.h"

namespace quest {
namespace {

constexpr char kCatalogPath[] = "/api/lookfar-catalog";
constexpr char kScenePath[] = "/api/scene/";
constexpr char kThumbnailPath[] = "/api/scene-thumbnail/";
constexpr char kRenewalPath[] = "/api/asset-access/renew";

// A download that is half done shows as 0.475. Opening then stands at 0.96 and publish sets 1, so
// the bar doesn't move back between the stages.
constexpr float kDownloadShare = 0.95f;
constexpr float kOpeningProgress = 0.96f;

/// A thumbnail's file is held only while it is decoded.
constexpr uint64_t kMaxThumbnailBytes = 32 << 20;

// A thumbnail is shown as a tile of 256 x 256 pixels, for which it is sampled at 4 points each:
// a picture of more than 1024 a side only has pixels passed over, and one of 4096 a side is
// enough for any screen. What its decode holds is bounded as well, since the codecs take from 4
// to 20 bytes a pixel.
constexpr uint64_t kMaxThumbnailPixels = uint64_t(4096) * 4096;
// At the full 4096 x 4096 pixels this leaves 8 bytes a pixel. A codec that takes 20 is held to
// about 6.7 million pixels, or some 2590 a side.
constexpr uint64_t kMaxThumbnailDecodeBytes = 128 << 20;

std::string galleryUrl(const std::string& path) {
    return mrd::kGalleryOrigin + path;
}

std::string failureText(const mrd::HttpResponse& response) {
    return response.error.empty() ? mrd::format("Lookfar answered %d", response.status)
                                  : response.error;
}

std::string unreadableText(const mrd::SceneInfo& info) {
    if (info.reason.empty()) return "This scene has no splats the headset can open.";
    return "This scene is " + info.reason + ", which the headset can't open yet.";
}

// Runs a step that reports its own failure, and fails as well when it runs out of memory.
template <class Step>
bool attempt(Step step, std::string* error) {
    bool succeeded = false;
    // The guarded run has to come first, since it is what sets the step's own result.
    return mrd::runGuarded([&] { succeeded = step(); }, error) && succeeded;
}

} // namespace

/// A scene job's hold on the request that it serves. Once that is cancelled or replaced, nothing
/// the job reports changes the status any more.
class LookfarFeed::Ticket {
public:
    Ticket(LookfarFeed& feed, uint64_t generation) : feed_(feed), generation_(generation) {}

    // Takes the lock itself, unlike isCurrent, which expects it to be held. It also turns true
    // when the feed is being destroyed, which breaks off a running transfer.
    bool cancelled() const {
        const std::lock_guard lock(feed_.mutex_);
        return feed_.stop_ || feed_.generation_ != generation_;
    }

    void progress(const std::string& message, float fraction) {
        const std::lock_guard lock(feed_.mutex_);
        if (!isCurrent()) return;
        feed_.status_.message = message;
        feed_.status_.progress = fraction;
    }

    void fail(const std::string& error) {
        // The readers quote the names that the gallery's files give, addresses among them.
        const std::string text = mrd::printable(mrd::withoutTokens(error));
        // Logged before the test below, so the log also tells of jobs whose request is gone and
        // whose status stays as it is.
        mrd::logWarning("Lookfar: scene didn't open: %s", text.c_str());
        const std::lock_guard lock(feed_.mutex_);
        if (!isCurrent()) return;
        feed_.status_.state = SceneState::Failed;
        feed_.status_.error = text;
    }

    /// Leaves `scene` with the caller, and returns false, when it is no longer wanted; it is
    /// then freed outside the lock.
    bool publish(std::unique_ptr<mrd::FetchedScene>& scene) {
        const std::lock_guard lock(feed_.mutex_);
        // The test and the handover share one lock, so a cancel comes either before both, and the
        // scene is refused, or after both, and dropReadyScene finds it.
        if (!isCurrent()) return false;
        feed_.scene_ = std::move(scene);
        feed_.status_.state = SceneState::Ready;
        feed_.status_.progress = 1;
        return true;
    }

private:
    // Call with the lock held. The test for Loading makes the first outcome final: after fail has
    // set Failed, a further report of the same generation changes nothing.
    bool isCurrent() const {
        return feed_.generation_ == generation_ && feed_.status_.state == SceneState::Loading;
    }

    LookfarFeed& feed_;
    const uint64_t generation_;
};

// The worker starts in the last initializer. Its member must stay declared after all the others,
// since the thread reads the mutex, the requests and the options at once.
LookfarFeed::LookfarFeed(std::unique_ptr<mrd::Http> http, mrd::ImageDecoder decoder,
                         mrd::TreeRemover removeTree, mrd::FreeSpace freeSpace, std::string folder,
                         uint32_t splatBudget)
    : http_(std::move(http)),
      decoder_(std::move(decoder)),
      options_{.folder = std::move(folder),
               .removeTree = std::move(removeTree),
               .freeSpace = std::move(freeSpace),
               .budget = splatBudget,
               .renewUrl = galleryUrl(kRenewalPath)},
      worker_(&LookfarFeed::work, this) {}

LookfarFeed::~LookfarFeed() {
    {
        // Set under the lock, so that the worker can't miss it between testing its condition and
        // going to sleep. The block ends before the join: the worker needs the mutex to see the
        // flag, and would otherwise never finish.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void LookfarFeed::requestCatalog() {
    const std::lock_guard lock(mutex_);
    // The state stays Loading from the request until the fetch has ended, so repeated calls don't
    // queue a second fetch.
    if (catalogState_ == CatalogState::Loading) return;
    catalogWanted_ = true;
    catalogState_ = CatalogState::Loading;
    wake_.notify_one();
}

LookfarFeed::CatalogState LookfarFeed::catalogStatus(std::string* error) const {
    const std::lock_guard lock(mutex_);
    if (error) *error = catalogError_;
    return catalogState_;
}

bool LookfarFeed::takeCatalog(std::vector<CatalogEntry>& catalog) {
    const std::lock_guard lock(mutex_);
    // A catalog that arrived with no entries still counts as one; only the empty optional means
    // that nothing is new.
    if (!catalog_) return false;
    catalog = *std::exchange(catalog_, std::nullopt);
    return true;
}

void LookfarFeed::requestScene(const std::string& id, const std::string& title) {
    const std::lock_guard lock(mutex_);
    // Voids the ticket of a running job: one started at generation 4 sees 5 here, and its transfer
    // is told to stop. A request that the worker hasn't picked up yet is simply overwritten in
    // pendingScene_.
    ++generation_;
    pendingScene_ = id;
    dropReadyScene();
    status_ = {.state = SceneState::Loading,
               .id = id,
               .title = title,
               .message = "Asking Lookfar for the scene"};
    wake_.notify_one();
}

void LookfarFeed::cancelScene() {
    const std::lock_guard lock(mutex_);
    ++generation_;
    pendingScene_.reset();
    dropReadyScene();
    // An outcome that already stands, such as Failed with its error, is kept.
    if (status_.state == SceneState::Loading) status_.state = SceneState::Cancelled;
}

void LookfarFeed::dropReadyScene() {
    // A scene that was taken has left this pointer null, so its files aren't marked for removal
    // here.
    if (!scene_) return;
    scene_.reset();
    // Its files may take most of the drive; the worker removes them before its next download.
    folderUnwanted_ = true;
    wake_.notify_one();
}

LookfarFeed::SceneStatus LookfarFeed::sceneStatus() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

std::unique_ptr<mrd::FetchedScene> LookfarFeed::takeScene() {
    const std::lock_guard lock(mutex_);
    // Moving leaves the member null, so a second call returns null although the state still reads
    // Ready.
    return std::move(scene_);
}

void LookfarFeed::setWantedThumbnails(const std::vector<std::string>& ids) {
    const std::lock_guard lock(mutex_);
    // Ids dropped from the queue can be asked for again, since an id is marked as requested only
    // when the worker takes it up.
    thumbnailQueue_.clear();
    for (const std::string& id : ids) {
        if (mrd::isSceneId(id) && !requestedThumbnails_.contains(id)) thumbnailQueue_.push_back(id);
    }
    if (!thumbnailQueue_.empty()) wake_.notify_one();
}

std::vector<LookfarFeed::Thumbnail> LookfarFeed::takeThumbnails() {
    const std::lock_guard lock(mutex_);
    return std::exchange(thumbnails_, {});
}

void LookfarFeed::forgetThumbnail(const std::string& id) {
    const std::lock_guard lock(mutex_);
    // Queues nothing by itself; the id is fetched again once setWantedThumbnails names it.
    requestedThumbnails_.erase(id);
}

void LookfarFeed::work() {
    while (!stopping()) {
        // Each job is guarded by itself: an exception that left the thread would end the process,
        // whereas here it is logged and the next job runs.
        if (std::string error; !mrd::runGuarded([this] { runNextJob(); }, &error)) {
            mrd::logWarning("Lookfar: %s", error.c_str());
        }
    }
}

// Runs a single job and returns, so the order of urgency is judged afresh each time: a scene
// requested during a thumbnail goes before the other thumbnails.
void LookfarFeed::runNextJob() {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping too, so a request posted while the worker was busy
    // is found without another wake-up.
    wake_.wait(lock, [this] {
        return stop_ || folderUnwanted_ || pendingScene_ || catalogWanted_ ||
               !thumbnailQueue_.empty();
    });
    if (stop_) return;
    if (std::exchange(folderUnwanted_, false)) {
        // Before any download that follows, which would fill the folder again.
        lock.unlock();
        mrd::emptyDownloadFolder(options_);
    } else if (pendingScene_) {
        const std::string id = *std::exchange(pendingScene_, std::nullopt);
        // The generation is read under the same lock that gave the id. Read after the unlock, it
        // could belong to a newer request, and this older scene would pass for the wanted one.
        Ticket ticket(*this, generation_);
        lock.unlock();
        fetchScene(id, ticket);
    } else if (std::exchange(catalogWanted_, false)) {
        lock.unlock();
        fetchCatalog();
    } else {
        const std::string id = std::move(thumbnailQueue_.front());
        thumbnailQueue_.pop_front();
        // Marked before the fetch, so that a failure isn't retried each time the wanted ids are
        // set.
        requestedThumbnails_.insert(id);
        lock.unlock();
        fetchThumbnail(id);
    }
}

bool LookfarFeed::stopping() const {
    const std::lock_guard lock(mutex_);
    return stop_;
}

mrd::HttpResponse LookfarFeed::get(const std::string& path, const std::function<bool()>& cancelled,
                                   uint64_t maxBytes) {
    mrd::HttpResponse response;
    bool tooLarge = false;
    http_->request(galleryUrl(path), {}, nullptr, {}, response,
                   [&](uint64_t, uint64_t, uint64_t decoded) {
                       // Judged by the decoded bytes, so a small compressed body that unpacks to a
                       // huge one is stopped as well. With the default of UINT64_MAX this is never
                       // true.
                       tooLarge = decoded > maxBytes;
                       return !tooLarge && !cancelled();
                   });
    // Replaces whatever the request reported for being stopped with the actual cause.
    if (tooLarge) response.error = mrd::kAnswerTooLarge;
    return response;
}

void LookfarFeed::fetchCatalog() {
    std::vector<CatalogEntry> entries;
    std::string error;
    const bool read = attempt([&] { return readCatalog(entries, &error); }, &error);
    if (read) {
        mrd::logInfo("Lookfar: %zu scenes", entries.size());
    } else {
        mrd::logWarning("Lookfar: no catalog: %s", error.c_str());
    }

    // State, error and entries change together, so Ready is never seen without its list. After a
    // success the error is empty and clears that of an earlier failure; after a failure, an older
    // list that wasn't taken stays available.
    const std::lock_guard lock(mutex_);
    catalogState_ = read ? CatalogState::Ready : CatalogState::Failed;
    catalogError_ = std::move(error);
    if (read) catalog_ = std::move(entries);
}

bool LookfarFeed::readCatalog(std::vector<CatalogEntry>& entries, std::string* error) {
    const mrd::HttpResponse response = get(kCatalogPath, [this] { return stopping(); });
    if (response.status != mrd::kHttpOk) return mrd::fail(error, failureText(response));
    std::string why;
    return parseCatalog(response.text(), entries, &why) ||
           mrd::fail(error, "Lookfar's list didn't read: " + why);
}

void LookfarFeed::fetchScene(const std::string& id, Ticket& ticket) {
    auto scene = std::make_unique<mrd::FetchedScene>();
    std::string error;
    if (!attempt([&] { return readScene(id, ticket, *scene, &error); }, &error)) {
        // A job that was broken off reports that, not the error that the break caused.
        ticket.fail(ticket.cancelled() ? "Cancelled" : error);
        return;
    }
    // Opening takes seconds, in which the scene may be cancelled or replaced. One that isn't
    // taken would keep its files, which may take most of the drive, until the next download.
    const bool wanted = !ticket.cancelled();
    if (wanted) {
        // Logged before publish, which moves the scene away.
        mrd::logInfo("Lookfar: scene %s ready, %u of %u splats%s%s", id.c_str(),
                     scene->splats.count, scene->totalSplats, scene->detail.empty() ? "" : ": ",
                     scene->detail.c_str());
    }
    // publish tests again, since a cancel may come after the first test. If it refuses, the scene
    // is still held here and its files are removed on this thread.
    if (!wanted || !ticket.publish(scene)) {
        mrd::emptyDownloadFolder(options_);
        ticket.fail("Cancelled");
    }
}

bool LookfarFeed::readScene(const std::string& id, Ticket& ticket, mrd::FetchedScene& scene,
                            std::string* error) {
    std::string document;
    mrd::SceneInfo info;
    if (!readDocument(id, ticket, document, error) || !mrd::parseSceneInfo(document, info, error)) {
        return false;
    }
    if (info.kind == mrd::SceneKind::None) return mrd::fail(error, unreadableText(info));

    const auto progress = [&](const std::string& stage, float fraction) {
        ticket.progress(stage, fraction * kDownloadShare);
        // Returning false is how a cancel reaches the download while it runs.
        return !ticket.cancelled();
    };
    if (!mrd::downloadScene(*http_, info, options_, progress, error)) return false;

    ticket.progress("Opening the splats", kOpeningProgress);
    const auto open = [&] {
        return mrd::loadFetchedScene(options_.folder, decoder_, options_.budget, scene, error);
    };
    // A scene that came whole but isn't opened may take most of the drive, as a failed download
    // may, until the next download.
    if (ticket.cancelled() || !attempt(open, error)) {
        mrd::emptyDownloadFolder(options_);
        return false;
    }
    if (scene.title.empty()) scene.title = info.title;
    // An unreadable description doesn't fail the scene; its error travels with the scene instead.
    if (std::string why; !mrd::parseSceneDescription(document, scene.description, &why)) {
        scene.descriptionError = std::move(why);
    }
    // Leaves refer to their splats by offset and count, which a new order would make point at
    // other splats.
    if (scene.lod.leaves.empty()) scene.splats.spreadOrder();
    return true;
}

bool LookfarFeed::readDocument(const std::string& id, Ticket& ticket, std::string& document,
                               std::string* error) {
    // Tested before the id becomes part of the request's path.
    if (!mrd::isSceneId(id)) return mrd::fail(error, "That isn't a Lookfar scene id.");
    const mrd::HttpResponse response = get(kScenePath + id, [&] { return ticket.cancelled(); });
    if (response.status == mrd::kHttpForbidden || response.status == mrd::kHttpNotFound) {
        return mrd::fail(error, "This scene isn't public any more.");
    }
    if (response.status != mrd::kHttpOk) return mrd::fail(error, failureText(response));
    document = response.text();
    // A cancel that comes after the whole answer gives false without an error; fetchScene supplies
    // the text.
    return !ticket.cancelled();
}

bool LookfarFeed::withinThumbnailCost(const std::vector<uint8_t>& file, std::string* error) const {
    if (!decoder_.peakBytes) return true; // a decoder that doesn't tell: the pixels bound it
    const std::optional<uint64_t> peak = decoder_.peakBytes(file.data(), file.size());
    if (!peak) return true; // no measures to be read: the decoder refuses it
    // A peak of exactly 128 MiB still passes. The message shows whole MiB, rounded down.
    return *peak <= kMaxThumbnailDecodeBytes ||
           mrd::fail(error, mrd::format("the picture would take %llu MiB to decode, more than a "
                                        "thumbnail may (%llu MiB)",
                                        (unsigned long long)(*peak >> 20),
                                        (unsigned long long)(kMaxThumbnailDecodeBytes >> 20)));
}

void LookfarFeed::fetchThumbnail(const std::string& id) {
    mrd::HttpResponse response = get(
        kThumbnailPath + id, [this] { return stopping(); }, kMaxThumbnailBytes);
    if (response.status != mrd::kHttpOk || response.body.empty()) {
        mrd::logWarning("Lookfar: no thumbnail for %s (%d %s)", id.c_str(), response.status,
                        response.error.c_str());
        return;
    }
    mrd::Image image;
    // Stands only when there is no decoder; the other two checks are given it to replace with
    // their own reason.
    std::string error = "no picture decoder";
    // The cost is checked before the decoder is called, since decoding is what takes the memory.
    if (!decoder_ || !withinThumbnailCost(response.body, &error) ||
        !decoder_(response.body.data(), response.body.size(), image, &error, kMaxThumbnailPixels)) {
        mrd::logWarning("Lookfar: thumbnail for %s didn't decode: %s", id.c_str(), error.c_str());
        return;
    }
    // The tile is made before the lock is taken, so the frame thread doesn't wait for the scaling.
    Thumbnail thumbnail{.id = id, .pixels = makeSquareThumbnail(image, mrd::kHomeTileSize)};
    const std::lock_guard lock(mutex_);
    thumbnails_.push_back(std::move(thumbnail));
}

} // namespace quest
