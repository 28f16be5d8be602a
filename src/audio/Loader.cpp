/*
 * A single worker takes URLs from the queue, downloads each to a temporary file, decodes that into
 * a clip and leaves a Done for takeDone to collect. The queue, the results, their byte count and
 * the cache are shared under mutex_, which is released during a load. Uncollected clips count
 * against a budget, and the worker starts nothing new while they exceed it.
 */
#include "audio/Loader.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>

#include "audio/ClipBuilder.h"
#include "audio/SoundErrors.h"
#include "base/Files.h"
#include "base/Job.h"
#include "base/Log.h"
#include "gallery/Http.h"

namespace mrd::audio {
namespace {

constexpr int kHttpOk = 200;

constexpr std::string_view kSoundExtensions[] = {".mp3", ".m4a",  ".aac",  ".mp4",  ".wav", ".ogg",
                                                 ".oga", ".opus", ".flac", ".webm", ".weba"};

std::string withoutQuery(const std::string& url) {
    // Without a query or fragment the search gives npos, and substr then keeps the whole URL.
    return url.substr(0, url.find_first_of("?#"));
}

/// The URL without the parts that may hold an access token or a password.
std::string loggable(const std::string& url) {
    std::string text = withoutQuery(url);
    const size_t scheme = text.find("//");
    const size_t host = scheme == std::string::npos ? 0 : scheme + 2;
    // Searching back from the first slash after the host leaves an @ in the path alone. With
    // user:pw@host/a.mp3, host is 0 and at is 7, so eight characters go and host/a.mp3 is left.
    const size_t at = text.rfind('@', text.find('/', host));
    if (at != std::string::npos && at >= host) text.erase(host, at + 1 - host);
    return printable(text);
}

} // namespace

std::string soundExtension(const std::string& url) {
    const std::string path = toLower(withoutQuery(url));
    for (const std::string_view extension : kSoundExtensions) {
        if (path.ends_with(extension)) return std::string(extension);
    }
    return {};
}

Loader::Loader(Http* http, Decoder* decoder, std::string cacheDir)
    : http_(http),
      decoder_(decoder),
      cacheDir_(std::move(cacheDir)),
      worker_([this](std::stop_token stop) { run(stop); }) {}

Loader::~Loader() {
    stopAndJoin(worker_, mutex_, wake_);
}

void Loader::request(const std::string& url) {
    if (url.empty()) return;
    const std::lock_guard lock(mutex_);
    queue_.push_back(url);
    wake_.notify_all();
}

void Loader::cancelAllBut(const std::string& keep) {
    const std::lock_guard lock(mutex_);
    std::erase_if(queue_, [&](const std::string& url) { return url != keep; });
}

std::vector<Loader::Done> Loader::takeDone() {
    const std::lock_guard lock(mutex_);
    // The worker may be waiting for room in the budget. A count of zero can't have held it back,
    // so no wake-up is due then.
    if (std::exchange(doneBytes_, 0) > 0) wake_.notify_all();
    return std::exchange(done_, {});
}

void Loader::purgeCache() {
    const std::lock_guard lock(mutex_);
    // The cache's own reference counts as one. A clip still waiting in done_ has a second and
    // stays.
    std::erase_if(cache_, [](const auto& entry) { return entry.second.use_count() < 2; });
}

void Loader::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stop.stop_requested() || readyForNext(); });
        if (stop.stop_requested()) return;
        // Once off the queue, the URL is out of reach of cancelAllBut.
        const std::string url = std::move(queue_.front());
        queue_.pop_front();
        // load must run unlocked: findCached takes this mutex itself, and the other methods would
        // wait for the whole download.
        lock.unlock();
        Done done = load(url, stop);
        lock.lock();
        if (done.clip) {
            // After a cache hit the entry exists already and emplace leaves it as it is.
            cache_.emplace(url, done.clip);
            doneBytes_ += done.clip->bytes();
        }
        done_.push_back(std::move(done));
    }
}

// While the headset lies idle no frames run, so nobody collects clips or holds them to the budget.
bool Loader::readyForNext() const {
    // The size of the next clip isn't known yet, so the last one let through may take the total
    // past the budget.
    return !queue_.empty() && doneBytes_ <= kClipBudgetBytes;
}

Loader::Done Loader::load(const std::string& url, std::stop_token stop) {
    Done done{.url = url, .clip = findCached(url)};
    if (done.clip) return done;

    // The counter gives each load of this loader its own file name, even when a URL is asked for
    // again.
    const std::string path =
        cacheDir_ + "/sound-" + std::to_string(++fileCounter_) + soundExtension(url);
    const auto fetch = [&] {
        quest::makeDirectories(cacheDir_);
        if (download(url, path, stop, &done.error)) {
            done.clip = decode(url, path, stop, &done.error);
        }
    };
    runGuarded(fetch, &done.error);
    std::error_code ignored;
    // Runs after failures too, so a partial file doesn't stay behind; one that was never made is
    // no error here.
    std::filesystem::remove(toPath(path), ignored);
    return done;
}

SharedClip Loader::findCached(const std::string& url) {
    const std::lock_guard lock(mutex_);
    const auto entry = cache_.find(url);
    return entry == cache_.end() ? nullptr : entry->second;
}

bool Loader::download(const std::string& url, const std::string& path, std::stop_token stop,
                      std::string* error) {
    bool tooLarge = false;
    const auto goOn = [&](uint64_t, uint64_t total, uint64_t decoded) {
        // The larger count decides, so a total that is too low doesn't lift the limit. Exactly 512
        // MB still passes.
        tooLarge = std::max(decoded, total) > kMaxSoundFileBytes;
        return !tooLarge && !stop.stop_requested();
    };
    HttpResponse response;
    const bool answered = http_->request(url, {}, nullptr, path, response, goOn);
    if (response.roomUnknown) {
        logWarning(
            "Audio: the free space on the drive of %s is unknown, so a sound may leave it "
            "less than its reserve",
            printable(path).c_str());
    }
    if (answered && response.status == kHttpOk) return true;
    // Comes before the status check, since a transfer ended by goOn may already have status 200
    // and would be reported as "HTTP 200".
    if (tooLarge) {
        return fail(error, "the file is over " + std::to_string(kMaxSoundFileBytes >> 20) + " MB");
    }
    if (response.status != 0) return fail(error, format("HTTP %d", response.status));
    return fail(error, response.error.empty() ? "no connection" : response.error);
}

SharedClip Loader::decode(const std::string& url, const std::string& path, std::stop_token stop,
                          std::string* error) {
    ClipBuilder builder(stop);
    std::string reason;
    // The builder wants no more once a stop is requested, which a decoder may report as success.
    // Asking again keeps a clip cut short from passing as whole.
    const bool decoded = decoder_->decode(path, builder, &reason) && !stop.stop_requested();
    SharedClip clip = decoded ? builder.finish() : nullptr;
    if (!clip) fail(error, reason.empty() ? kNoSoundInFile : reason);
    // Reaching the length limit isn't a failure: the shortened clip is still returned.
    if (builder.full()) {
        logWarning("Audio: %s is longer than %zu minutes; the rest is left out",
                   loggable(url).c_str(), kMaxClipMinutes);
    }
    return clip;
}

} // namespace mrd::audio
