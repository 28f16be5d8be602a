#include "audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mrd::audio {
namespace {

constexpr float kVoiceMuteFrames = 960;   // 20 ms
constexpr float kMasterRampFrames = 2400; // 50 ms
constexpr float kSampleScale = 1.0f / 32768;
constexpr size_t kLongestRun = 256;

float toFrames(float seconds) {
    return seconds * kSampleRate;
}

/// Adds a run of a clip to `out`, each frame at its own scale. The gains are `pan` plus one `slope`
/// for each frame up to and including the current one, `first` of which lie before this run.
/// Frames don't depend on each other, so the loop vectorises.
void addRun(float* out, const int16_t* samples, std::span<const float> scales, int32_t first,
            Gains pan, Gains slope) {
    const auto frames = static_cast<int32_t>(scales.size());
    for (int32_t i = 0; i < frames; ++i, out += kChannels, samples += kChannels) {
        const auto steps = static_cast<float>(first + i + 1);
        const float left = samples[0] * scales[i], right = samples[1] * scales[i];
        out[0] += (pan[0] + slope[0] * steps) * left + (pan[1] + slope[1] * steps) * right;
        out[1] += (pan[2] + slope[2] * steps) * left + (pan[3] + slope[3] * steps) * right;
    }
}

} // namespace

float clampVolume(float volume) {
    return std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
}

template <class Change>
void Mixer::changeVoice(VoiceId id, Change change) {
    if (id == kNoVoice) return;
    const std::lock_guard lock(mutex_);
    if (const auto voice = std::ranges::find(voices_, id, &Voice::id); voice != voices_.end()) {
        change(*voice);
    }
}

VoiceId Mixer::play(SharedClip clip, float volume, bool loop, float fadeInSeconds,
                    const Gains& gains) {
    if (!clip || clip->frames() == 0) return kNoVoice;
    if (!hasFreeVoice()) return refuse();
    Voice voice{.clip = std::move(clip), .loop = loop, .pan = gains, .panTarget = gains};
    voice.gain.moveTo(clampVolume(volume), toFrames(fadeInSeconds));

    const std::lock_guard lock(mutex_);
    if (voices_.size() == kMaxVoices) return refuse();
    voice.id = std::exchange(nextId_, nextVoiceId(nextId_));
    voices_.push_back(std::move(voice));
    countVoices();
    return voices_.back().id;
}

VoiceId Mixer::refuse() {
    refusedStarts_.fetch_add(1, std::memory_order_relaxed);
    return kNoVoice;
}

bool Mixer::isPlaying(VoiceId id) const {
    if (id == kNoVoice) return false;
    const std::lock_guard lock(mutex_);
    const auto voice = std::ranges::find(voices_, id, &Voice::id);
    return voice != voices_.end() && !voice->stopping;
}

void Mixer::setVolume(VoiceId id, float volume, float seconds) {
    changeVoice(id, [&](Voice& voice) {
        if (!voice.stopping) voice.gain.moveTo(clampVolume(volume), toFrames(seconds));
    });
}

void Mixer::stop(VoiceId id, float seconds) {
    changeVoice(id, [&](Voice& voice) {
        if (std::exchange(voice.stopping, true)) return;
        voice.gain.moveTo(0, toFrames(seconds));
        // Without a device nothing calls mix. Voices that never became audible must go all the
        // same, or they would keep the clips of every scene visited.
        if (!voice.done()) return;
        std::erase_if(voices_, [id](const Voice& v) { return v.id == id; });
        countVoices();
    });
}

void Mixer::setLoop(VoiceId id, bool loop) {
    changeVoice(id, [&](Voice& voice) { voice.loop = loop; });
}

void Mixer::setPan(VoiceId id, const Gains& gains) {
    changeVoice(id, [&](Voice& voice) { voice.panTarget = gains; });
}

void Mixer::setVoiceMuted(VoiceId id, bool muted) {
    changeVoice(id, [&](Voice& voice) {
        if (std::exchange(voice.muted, muted) == muted) return;
        voice.muteGain.moveTo(muted ? 0 : 1, kVoiceMuteFrames);
    });
}

void Mixer::setMasterVolume(float volume) {
    const std::lock_guard lock(mutex_);
    masterVolume_ = clampVolume(volume);
    if (!muted_) retargetMaster();
}

void Mixer::setMuted(bool muted) {
    const std::lock_guard lock(mutex_);
    muted_ = muted;
    retargetMaster();
}

void Mixer::retargetMaster() {
    masterGain_.moveTo(muted_ ? 0 : masterVolume_, kMasterRampFrames);
}

void Mixer::setPaused(bool paused) {
    const std::lock_guard lock(mutex_);
    paused_ = paused;
}

void Mixer::mix(float* out, uint32_t frames) {
    float* const end = out + size_t{frames} * kChannels;
    std::fill(out, end, 0.0f);
    const std::lock_guard lock(mutex_);
    if (paused_ || frames == 0) return;

    for (Voice& voice : voices_) {
        voice.addTo(out, frames);
    }
    std::erase_if(voices_, [](const Voice& voice) { return voice.done(); });
    countVoices();

    for (; out != end; out += kChannels) {
        const float gain = masterGain_.advance();
        out[0] = std::clamp(out[0] * gain, -1.0f, 1.0f);
        out[1] = std::clamp(out[1] * gain, -1.0f, 1.0f);
    }
}

void Mixer::Voice::addTo(float* out, uint32_t frames) {
    Gains slope;
    for (size_t k = 0; k < slope.size(); ++k) {
        slope[k] = (panTarget[k] - pan[k]) / static_cast<float>(frames);
    }

    std::array<float, kLongestRun> scales;
    for (size_t frame = 0; frame < frames && !ended();) {
        const size_t wanted = std::min({kLongestRun, frames - frame, clip->frames() - position});
        const size_t run = advanceRamps({scales.data(), wanted});
        addRun(out + frame * kChannels, &clip->samples[size_t{position} * kChannels],
               {scales.data(), run}, static_cast<int32_t>(frame), pan, slope);
        frame += run;
        position += static_cast<uint32_t>(run);
        if (loop && ended()) position = 0;
        if (held()) break;
    }
    pan = panTarget;
}

size_t Mixer::Voice::advanceRamps(std::span<float> scales) {
    if (held()) return 0;
    if (gain.settled() && muteGain.settled()) {
        std::ranges::fill(scales, gain.value() * muteGain.value() * kSampleScale);
        return scales.size();
    }
    // Copies stay in registers; the members would be read back after every store of a float.
    Ramp volume = gain, mute = muteGain;
    size_t run = 0;
    for (; run < scales.size(); ++run) {
        if (mute.advance() <= 0 && muted) break;
        scales[run] = volume.advance() * mute.value() * kSampleScale;
    }
    gain = volume;
    muteGain = mute;
    return run;
}

} // namespace mrd::audio
