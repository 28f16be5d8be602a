#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/Clip.h"
#include "audio/Ramp.h"
#include "base/Mutex.h"

namespace mrd::audio {

/// From a clip's channels to the output's: left = g[0] L + g[1] R, right = g[2] L + g[3] R.
using Gains = std::array<float, 4>;
inline constexpr Gains kIdentityGains{1, 0, 0, 1};

using VoiceId = int32_t;
inline constexpr VoiceId kNoVoice = 0;

/// The id handed out after `id`. Ids wrap around and pass over kNoVoice.
constexpr VoiceId nextVoiceId(VoiceId id) {
    const auto next = static_cast<VoiceId>(static_cast<uint32_t>(id) + 1);
    return next == kNoVoice ? kNoVoice + 1 : next;
}

/// `volume` limited to 0..1; 1 when it is not finite.
float clampVolume(float volume);

/// Sums the playing voices into the output's buffers. The frame thread drives it and the output's
/// thread calls mix. Every operation ignores an id that names no voice.
class Mixer {
public:
    /// Far more than can be told apart, and few enough that mixing them leaves the lock mostly
    /// free.
    static constexpr size_t kMaxVoices = 1024;

    /// Starts a voice; kNoVoice when the clip is null or empty, or kMaxVoices are playing.
    VoiceId play(SharedClip clip, float volume, bool loop, float fadeInSeconds, const Gains& gains);

    /// Whether play would find a voice free. It takes no lock, so that any number of sounds can
    /// wait for a voice at little cost a frame. Only the frame thread starts voices, so there a
    /// true answer holds until its next play; a false one may be late by one buffer's mixing.
    bool hasFreeVoice() const { return voiceCount_.load(std::memory_order_relaxed) < kMaxVoices; }

    /// How many starts play has refused for want of a voice. A caller that waits for a voice asks
    /// hasFreeVoice first, so this stays small however long it waits.
    uint64_t refusedStarts() const { return refusedStarts_.load(std::memory_order_relaxed); }

    /// False once the voice has ended or been stopped; a muted voice counts as playing.
    bool isPlaying(VoiceId id) const;

    void setVolume(VoiceId id, float volume, float seconds);

    /// Fades the voice out and then drops it. Its volume can't be changed any more.
    void stop(VoiceId id, float seconds);

    void setLoop(VoiceId id, bool loop);

    /// The voice reaches `gains` by the end of the next buffer.
    void setPan(VoiceId id, const Gains& gains);

    /// A muted voice fades out and then holds its place in the clip.
    void setVoiceMuted(VoiceId id, bool muted);

    /// The user's volume, which is remembered while muted.
    void setMasterVolume(float volume);
    void setMuted(bool muted);

    /// While paused the output is silent and nothing advances.
    void setPaused(bool paused);

    /// Fills `frames` stereo frames with samples in -1..1. Allocates nothing.
    void mix(float* out, uint32_t frames);

private:
    struct Voice {
        VoiceId id = kNoVoice;
        SharedClip clip;
        uint32_t position = 0; ///< the clip's frame count once a voice that doesn't loop has ended
        bool loop = false;
        bool stopping = false;
        bool muted = false;
        Ramp gain{0};
        Ramp muteGain{1};
        Gains pan{};
        Gains panTarget{};

        bool held() const { return muted && muteGain.value() <= 0; }
        bool ended() const { return position == clip->frames(); }
        bool done() const { return ended() || (stopping && (gain.value() <= 0 || held())); }
        void addTo(float* out, uint32_t frames);

        /// Steps both ramps once for each of `scales`, and stores what a sample is multiplied by.
        /// Returns how many it stored, which is fewer when the voice comes to be held.
        size_t advanceRamps(std::span<float> scales);
    };

    /// The voice of that id, or null; under the lock.
    template <class Self>
    static auto findVoice(Self& self, VoiceId id) -> decltype(self.voices_.data());

    /// Calls `change` with the voice, if there is one, under the lock.
    template <class Change>
    void changeVoice(VoiceId id, Change change);

    /// Drops the voices for which `drops` is true, under the lock.
    void dropVoices(const auto& drops);

    void retargetMaster();
    VoiceId refuse();
    /// After every change to the number of voices, under the lock.
    void countVoices() { voiceCount_.store(voices_.size(), std::memory_order_relaxed); }

    mutable Mutex mutex_;
    std::vector<Voice> voices_;
    /// The voices' ids, in the same order. The frame thread looks a voice up for each sound that
    /// plays, every frame, so it halves these rather than reading every voice.
    std::vector<VoiceId> ids_;
    /// Whether ids_ is in the order the ids were handed out in, from the oldest. Only a voice that
    /// outlives four billion others breaks that, and then each look-up reads them all.
    bool idsInTurn_ = true;
    std::atomic<size_t> voiceCount_ = 0; ///< voices_.size(), for readers without the lock
    std::atomic<uint64_t> refusedStarts_ = 0;
    VoiceId nextId_ = nextVoiceId(kNoVoice);
    Ramp masterGain_{1};
    float masterVolume_ = 1;
    bool muted_ = false;
    bool paused_ = false;
};

} // namespace mrd::audio
