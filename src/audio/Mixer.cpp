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

namespace {

/// Ids are handed out in turn, so that this grows along the voices, as long as fewer ids than
/// fit in 32 bits have been handed out since the oldest.
uint32_t sinceOldest(const std::vector<VoiceId>& ids, VoiceId id) {
    return static_cast<uint32_t>(id) - static_cast<uint32_t>(ids.front());
}

bool inTurn(const std::vector<VoiceId>& ids) {
    return std::ranges::is_sorted(ids, {}, [&](VoiceId id) { return sinceOldest(ids, id); });
}

} // namespace

template <class Self>
auto Mixer::findVoice(Self& self, VoiceId id) -> decltype(self.voices_.data()) {
    const std::vector<VoiceId>& ids = self.ids_;
    if (ids.empty()) return nullptr;
    auto at = ids.end();
    if (self.idsInTurn_) {
        at = std::ranges::lower_bound(ids, sinceOldest(ids, id), {},
                                      [&](VoiceId other) { return sinceOldest(ids, other); });
        if (at != ids.end() && *at != id) at = ids.end();
    } else {
        at = std::ranges::find(ids, id);
    }
    return at == ids.end() ? nullptr : &self.voices_[size_t(at - ids.begin())];
}

template <class Change>
void Mixer::changeVoice(VoiceId id, Change change) {
    if (id == kNoVoice) return;
    const std::lock_guard lock(mutex_);
    if (Voice* voice = findVoice(*this, id)) change(*voice);
}

// Keeps the order of the voices, and of their ids beside them.
void Mixer::dropVoices(const auto& drops) {
    size_t kept = 0;
    for (size_t i = 0; i < voices_.size(); ++i) {
        if (drops(voices_[i])) continue;
        if (kept != i) {
            voices_[kept] = std::move(voices_[i]);
            ids_[kept] = ids_[i];
        }
        ++kept;
    }
    voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(kept), voices_.end());
    ids_.resize(kept);
    if (!idsInTurn_) idsInTurn_ = inTurn(ids_);
    countVoices();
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
    ids_.push_back(voices_.back().id);
    const size_t count = ids_.size();
    idsInTurn_ = idsInTurn_ && (count == 1 || sinceOldest(ids_, ids_[count - 1]) >
                                                  sinceOldest(ids_, ids_[count - 2]));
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
    const Voice* voice = findVoice(*this, id);
    return voice && !voice->stopping;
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
        dropVoices([id](const Voice& v) { return v.id == id; });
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
    dropVoices([](const Voice& voice) { return voice.done(); });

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
    // The usual case: nothing is being muted, so only the volume may move.
    if (muteGain.settled()) {
        gain.advance(scales, muteGain.value(), kSampleScale);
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
