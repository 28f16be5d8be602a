#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "audio/Clip.h"
#include "base/Mutex.h"

namespace mrd {
class Http;
} // namespace mrd

namespace mrd::audio {

class Decoder;

/// A larger sound file fails to load.
inline constexpr uint64_t kMaxSoundFileBytes = uint64_t{512} << 20;

/// The URL's file extension with its dot, in lower case, if it is a known sound's; else empty.
std::string soundExtension(const std::string& url);

/// Downloads and decodes sounds on a thread of its own, one at a time and in the order asked for.
/// Destroying it cancels the load in progress.
class Loader {
public:
    struct Done {
        std::string url;
        SharedClip clip; ///< null when the load failed
        std::string error;
    };

    /// `http` and `decoder` must outlive the loader. A file lies in `cacheDir` only while it loads.
    Loader(Http* http, Decoder* decoder, std::string cacheDir);
    ~Loader();

    /// Queues a load, which yields one Done unless it is cancelled. An empty URL is ignored.
    void request(const std::string& url);

    /// Drops every queued request for another URL than `keep`. The load in progress goes on.
    void cancelAllBut(const std::string& keep);

    /// The loads finished since the last call, oldest first.
    std::vector<Done> takeDone();

    /// Forgets the loaded clips that nobody else holds.
    void purgeCache();

private:
    void run(std::stop_token stop);
    bool readyForNext() const;
    Done load(const std::string& url, std::stop_token stop);
    SharedClip findCached(const std::string& url);
    bool download(const std::string& url, const std::string& path, std::stop_token stop,
                  std::string* error);
    SharedClip decode(const std::string& url, const std::string& path, std::stop_token stop,
                      std::string* error);

    Http* http_;
    Decoder* decoder_;
    std::string cacheDir_;
    uint64_t fileCounter_ = 0; ///< the worker's alone

    Mutex mutex_;
    ConditionVariable wake_;
    std::deque<std::string> queue_;
    std::vector<Done> done_;
    size_t doneBytes_ = 0;
    std::map<std::string, SharedClip> cache_;

    std::jthread worker_; ///< last, so that it starts with the rest in place
};

} // namespace mrd::audio
