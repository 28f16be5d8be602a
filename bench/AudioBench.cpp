#include <algorithm>
#include <random>
#include <utility>

#include <benchmark/benchmark.h>

#include "Memory.h"
#include "Ratio.h"
#include "audio/ClipBuilder.h"
#include "audio/Mixer.h"
#include "audio/SceneAudio.h"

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

/// Mixes long enough for every voice that has been stopped to be dropped.
void drain(Mixer& mixer) {
    std::vector<float> out(kBufferFrames * kChannels);
    for (int buffer = 0; buffer < kBuffersPerSecond; ++buffer) {
        mixer.mix(out.data(), kBufferFrames);
    }
}

// The frame in which a scene's hotspots, that many of them, all start at once. With exclusive
// sound (a second argument of 1) each start stops the one before; without it the mixer is soon
// full, and the rest fail. Opening the scene is left out.
void directorHotspotsStart(benchmark::State& state) {
    SceneDescription scene{.exclusiveHotspotAudio = state.range(1) != 0};
    scene.hotspots.assign(state.range(0),
                          {.audioUrl = "a", .audioTrigger = Hotspot::AudioTrigger::Autoplay});
    const SharedClip clip = noise(1);
    Mixer mixer;
    SceneAudio director(&mixer);
    for (auto _ : state) {
        state.PauseTiming();
        director.clear();
        drain(mixer);
        director.setScene(scene);
        director.attachClip("a", clip);
        state.ResumeTiming();
        director.update({}, kNoStop, 0.01f);
    }
}

// A hotspot with that many proximity groups, of two sizes. Each iteration is two frames: the
// listener steps into the larger groups and out of them again.
void directorGroups(benchmark::State& state) {
    constexpr float kNear = 1, kFar = 3;
    SceneDescription scene{.startInTour = false};
    Hotspot& hotspot = scene.hotspots.emplace_back(Hotspot{.audioUrl = "a"});
    for (int64_t i = 0; i < state.range(0); ++i) {
        hotspot.triggerGroups.push_back({.trigger = TriggerGroup::Trigger::Proximity,
                                         .audio = true,
                                         .radius = i % 2 ? kNear : kFar});
    }
    Mixer mixer;
    SceneAudio director(&mixer);
    director.setScene(scene);
    director.attachClip("a", noise(1));
    for (auto _ : state) {
        director.update({.position = {2, 0, 0}}, kNoStop, 0.01f);
        director.update({.position = {5, 0, 0}}, kNoStop, 0.01f);
    }
}

// A scene with that many hotspots, each with a sound of its own, opens (a second argument of 0)
// or gets the hotspots' clips (1).
void directorClips(benchmark::State& state) {
    SceneDescription scene;
    for (int64_t i = 0; i < state.range(0); ++i) {
        scene.hotspots.push_back({.audioUrl = "sound-" + std::to_string(i)});
    }
    const bool attaches = state.range(1) != 0;
    const SharedClip clip = noise(1);
    Mixer mixer;
    SceneAudio director(&mixer);
    for (auto _ : state) {
        if (attaches) state.PauseTiming();
        const std::vector<std::string> urls = director.setScene(scene);
        if (!attaches) continue;
        state.ResumeTiming();
        for (const std::string& url : urls) {
            director.attachClip(url, clip);
        }
    }
}

// A frame of a scene with that many emitters that play on coming near, spread over 10 m, while
// every voice of the mixer is taken. With a second argument of 1 the listener stands among them,
// so that all wait for a voice; with 0 all are out of hearing.
void directorEmitters(benchmark::State& state) {
    constexpr float kSpread = 10, kFarAway = 1000;
    const int64_t count = state.range(0);
    SceneDescription scene;
    for (int64_t i = 0; i < count; ++i) {
        const float x = kSpread * (static_cast<float>(i) / static_cast<float>(count) - 0.5f);
        scene.emitters.push_back(
            {.url = "a", .position = {x, 0, 0}, .proximityTriggered = true, .radius = kSpread});
    }
    const SharedClip clip = noise(1);
    Mixer mixer;
    while (mixer.hasFreeVoice()) {
        mixer.play(clip, 1, true, 0, kIdentityGains);
    }
    SceneAudio director(&mixer);
    director.setScene(scene);
    director.attachClip("a", clip);
    const Listener listener{.position = {0, 0, state.range(1) != 0 ? 0 : kFarAway}};
    for (auto _ : state) {
        director.update(listener, kNoStop, 0.01f);
    }
}

void crowds(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(directorHotspotsStart)->ArgsProduct({{100'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(directorGroups)->Apply(crowds);
BENCHMARK(directorClips)->ArgsProduct({{100'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(directorEmitters)->ArgsProduct({{100'000}, {0, 1}})->Unit(benchmark::kMillisecond);

const Targets kTargets = {
    {"Mixing 32 voices against real time", "audioMix/steady:timesRealTime", "", atLeast(100)},
    {"Mixing 32 voices, all fading", "audioMix/fading:timesRealTime", "", atLeast(100)},
    {"Allocations while mixing", "audioMix/steady:allocations", "", atMost(0)},
    // Exclusive sound stops one hotspot for each that starts; stopping all others instead would
    // take thousands of times as long.
    {"100k exclusive hotspots starting / as many plain ones", "directorHotspotsStart/100000/1",
     "directorHotspotsStart/100000/0", atMost(3)},
    // Ten times the groups take ten times as long, and more once they outgrow the caches; counting
    // the active ones at each change would take a hundred times as long.
    {"A hotspot's proximity groups, 100k / 10k", "directorGroups/100000", "directorGroups/10000",
     atMost(25)},
    // Looking for the hotspots of each clip among all would take thousands of times as long.
    {"Clips for 100k hotspots / opening their scene", "directorClips/100000/1",
     "directorClips/100000/0", atMost(3)},
    // Asking the mixer for a voice each frame, for each sound, took four to seven times as long.
    {"100k emitters waiting for a voice / out of hearing", "directorEmitters/100000/1",
     "directorEmitters/100000/0", atMost(1.5), std::nullopt, atMost(1.5)},
};

} // namespace
} // namespace mrd::bench
