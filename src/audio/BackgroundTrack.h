#pragma once

#include <string>

#include "audio/Mixer.h"

namespace mrd::audio {

/// The one track that plays on from scene to scene. It loads nothing itself. Frame thread only.
class BackgroundTrack {
public:
    explicit BackgroundTrack(Mixer* mixer) : mixer_(mixer) {}

    /// Makes `url` the track, unless it is empty. True when the caller must have it loaded; the
    /// track it already is plays on, with the new volume and loop flag.
    bool set(const std::string& url, float volume, bool loop, bool crossfade);

    /// Fades the track out and forgets it.
    void stop();

    /// To be told of every load; only the one that the track waits for matters.
    void onLoaded(const std::string& url, SharedClip clip);
    void onLoadFailed(const std::string& url);

    /// Once a frame: starts a track whose start the mixer refused, once it has a voice free.
    void update();

    /// The track playing or loading; empty when there is none.
    const std::string& url() const { return url_; }

private:
    Mixer* mixer_;
    std::string url_;
    bool pending_ = false;
    SharedClip unstarted_; ///< the clip of a track that is still to start
    float volume_ = 1;
    bool loop_ = true;
    VoiceId voice_ = kNoVoice;
};

} // namespace mrd::audio
