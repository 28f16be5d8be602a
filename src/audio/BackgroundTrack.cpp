/*
 * Keeps one track going through the mixer: set names it and tells the caller to load it, onLoaded
 * takes the clip, and update starts it as soon as a voice is free.
 */
#include "audio/BackgroundTrack.h"

#include <utility>

namespace mrd::audio {
namespace {

constexpr float kCrossfadeSeconds = 0.6f;
constexpr float kCutSeconds = 0.02f;
constexpr float kVolumeChangeSeconds = 0.05f;
constexpr float kStopSeconds = 0.1f;

} // namespace

bool BackgroundTrack::set(const std::string& url, float volume, bool loop, bool crossfade) {
    if (url.empty()) return false;
    volume_ = clampVolume(volume);
    loop_ = loop;
    if (url == url_) {
        mixer_->setVolume(voice_, volume_, kVolumeChangeSeconds);
        mixer_->setLoop(voice_, loop_);
        return false;
    }
    mixer_->stop(std::exchange(voice_, kNoVoice), crossfade ? kCrossfadeSeconds : kCutSeconds);
    url_ = url;
    pending_ = true;
    unstarted_ = nullptr;
    return true;
}

void BackgroundTrack::stop() {
    mixer_->stop(std::exchange(voice_, kNoVoice), kStopSeconds);
    url_.clear();
    pending_ = false;
    unstarted_ = nullptr;
}

void BackgroundTrack::onLoaded(const std::string& url, SharedClip clip) {
    // A load that comes in after the track was changed or stopped is ignored.
    if (!pending_ || url != url_) return;
    pending_ = false;
    if (clip) {
        unstarted_ = std::move(clip);
        update();
    } else {
        // Forgotten, so that setting the same url again asks for a new load.
        url_.clear();
    }
}

void BackgroundTrack::onLoadFailed(const std::string& url) {
    onLoaded(url, nullptr);
}

void BackgroundTrack::update() {
    if (!unstarted_ || !mixer_->hasFreeVoice()) return;
    voice_ = mixer_->play(unstarted_, volume_, loop_, kCrossfadeSeconds, kIdentityGains);
    // A refused start keeps the clip for the next update.
    if (voice_ != kNoVoice) unstarted_ = nullptr;
}

} // namespace mrd::audio
