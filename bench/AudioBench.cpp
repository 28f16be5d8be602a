#include <algorithm>
#include <random>
#include <utility>

#include <benchmark/benchmark.h>

#include "Memory.h"
#include "Ratio.h"
#include "audio/ClipBuilder.h"
#include "audio/Mixer.h"

namespace mrd::bench {
namespace {

using namespace audio;

constexpr int kVoices = 32;
constexpr uint32_t kBufferFrames = kSampleRate / 100; // a device's period
constexpr int kBuffersPerSecond = kSampleRate / kBufferFrames;

/// Ten seconds of stereo noise, recorded at 44.1 kHz.
SharedClip noise(unsigned seed) {
    constexpr int kRate = 44100;
    std::minstd_rand random(seed);
    std::vector<float> second(kRate * kChannels);
    std::ranges::generate(second,
                          [&] { return std::uniform_real_distribution(-1.f, 1.f)(random); });
    ClipBuilder builder;
    builder.begin(kRate, kChannels);
    for (int i = 0; i < 10; ++i) {
        builder.write(second.data(), kRate);
    }
    return builder.finish();
}

// An iteration mixes one second. Every voice has a clip of its own and is panned anew for each
// buffer; ten times a second one fades out and another takes its place. With `allFading`, no
// voice's volume ever comes to rest.
void audioMix(benchmark::State& state, bool allFading) {
    constexpr float kFadeSeconds = 0.02f;
    Mixer mixer;
    std::vector<SharedClip> clips;
    std::vector<VoiceId> voices;
    const auto play = [&](int i) {
        return mixer.play(clips[i], 0.1f, true, kFadeSeconds, kIdentityGains);
    };
    for (int i = 0; i < kVoices; ++i) {
        clips.push_back(noise(i + 1));
        voices.push_back(play(i));
    }

    std::vector<float> out(kBufferFrames * kChannels);
    size_t allocationsInMix = 0;
    for (auto _ : state) {
        for (int buffer = 0; buffer < kBuffersPerSecond; ++buffer) {
            const float phase = static_cast<float>(buffer) / kBuffersPerSecond;
            for (const VoiceId voice : voices) {
                mixer.setPan(voice, {phase, 0.1f, 0.1f, 1 - phase});
                if (allFading) mixer.setVolume(voice, phase, kFadeSeconds);
            }
            if (const int i = buffer % kVoices; buffer % 10 == 0) {
                mixer.stop(std::exchange(voices[i], play(i)), kFadeSeconds);
            }
            const size_t before = allocations();
            mixer.mix(out.data(), kBufferFrames);
            allocationsInMix += allocations() - before;
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["timesRealTime"] = {1, benchmark::Counter::kIsIterationInvariantRate};
    state.counters["allocations"] = static_cast<double>(allocationsInMix);
}
BENCHMARK_CAPTURE(audioMix, steady, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(audioMix, fading, true)->Unit(benchmark::kMillisecond);

const Targets kTargets = {
    {"Mixing 32 voices against real time", "audioMix/steady:timesRealTime", "", atLeast(100)},
    {"Mixing 32 voices, all fading", "audioMix/fading:timesRealTime", "", atLeast(100)},
    {"Allocations while mixing", "audioMix/steady:allocations", "", atMost(0)},
};

} // namespace
} // namespace mrd::bench
