#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "audio/Mixer.h"

// Clips whose samples tell which of them plays and where, and ways to hear them from a mixer.
namespace mrd::audio::test {

constexpr uint32_t framesIn(double seconds) {
    return static_cast<uint32_t>(seconds * kSampleRate + 0.5);
}

/// A clip that stays at one level on each side.
inline SharedClip steadyClip(float left, float right, size_t frames = 100, bool mono = false) {
    Clip clip{.monoSource = mono};
    for (size_t i = 0; i < frames; ++i) {
        clip.samples.push_back(static_cast<int16_t>(left * 32768));
        clip.samples.push_back(static_cast<int16_t>(right * 32768));
    }
    return std::make_shared<const Clip>(std::move(clip));
}

/// A clip whose every sample is its frame's number.
inline SharedClip countingClip(int16_t frames = INT16_MAX) {
    Clip clip;
    for (int16_t i = 0; i < frames; ++i) {
        clip.samples.insert(clip.samples.end(), kChannels, i);
    }
    return std::make_shared<const Clip>(std::move(clip));
}

/// Takes every free voice of the mixer for a silence that loops, so that it refuses the next
/// start, and returns them.
inline std::vector<VoiceId> fillWithSilence(Mixer& mixer) {
    const SharedClip silence = steadyClip(0, 0, 1);
    std::vector<VoiceId> voices;
    while (mixer.hasFreeVoice()) {
        voices.push_back(mixer.play(silence, 1, /*loop=*/true, 0, kIdentityGains));
    }
    return voices;
}

struct Heard {
    std::vector<float> left, right;

    /// The frame of a counting clip at full volume that was heard last.
    long place() const { return std::lround(left.back() * 32768); }
};

inline Heard listen(Mixer& mixer, uint32_t frames) {
    std::vector<float> out(size_t{frames} * kChannels, NAN);
    mixer.mix(out.data(), frames);
    Heard heard;
    for (size_t i = 0; i < out.size(); i += kChannels) {
        heard.left.push_back(out[i]);
        heard.right.push_back(out[i + 1]);
    }
    return heard;
}

/// How far the samples stray from a straight line that takes `frames` steps from one level to
/// another and then stays there. A click strays.
inline float rampError(const std::vector<float>& samples, float from, float to, uint32_t frames) {
    float error = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const float t = std::min(1.0f, static_cast<float>(i + 1) / static_cast<float>(frames));
        error = std::max(error, std::abs(samples[i] - std::lerp(from, to, t)));
    }
    return error;
}

/// Allows for the rounding that adds up over a long ramp.
inline constexpr float kRampTolerance = 5e-4f;

} // namespace mrd::audio::test
