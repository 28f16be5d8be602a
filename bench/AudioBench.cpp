#include <algorithm>
#include <chrono>
#include <cstddef>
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

/// Milliseconds that `work` takes.
template <class Work>
double timeMs(const Work& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

/// A mixer with every voice taken by sounds of no scene's.
void fill(Mixer& mixer, const SharedClip& clip) {
    while (mixer.hasFreeVoice()) {
        mixer.play(clip, 1, true, 0, kIdentityGains);
    }
}

// A frame of a scene with that many emitters that play on coming near, spread over 10 m, while
// every voice of the mixer is taken: once with the listener among them, so that all wait for a
// voice, and once with all out of hearing. The two are timed in turn, a few frames at a time, and
// the median of the samples' quotients counts, so that a machine that is busy for a while can't
// decide it: it slows both halves of a sample alike, or a few samples only.
void directorEmitters(benchmark::State& state) {
    constexpr float kSpread = 10, kFarAway = 1000;
    constexpr int kSamples = 61, kFramesPerSample = 8;
    const int64_t count = state.range(0);
    SceneDescription scene;
    for (int64_t i = 0; i < count; ++i) {
        const float x = kSpread * (static_cast<float>(i) / static_cast<float>(count) - 0.5f);
        scene.emitters.push_back(
            {.url = "a", .position = {x, 0, 0}, .proximityTriggered = true, .radius = kSpread});
    }
    const SharedClip clip = noise(1);
    Mixer mixer;
    fill(mixer, clip);
    SceneAudio waiting(&mixer), unheard(&mixer);
    for (SceneAudio* director : {&waiting, &unheard}) {
        director->setScene(scene);
        director->attachClip("a", clip);
    }
    const auto frames = [](SceneAudio& director, const Listener& listener) {
        return [&director, listener] {
            for (int i = 0; i < kFramesPerSample; ++i) {
                director.update(listener, kNoStop, 0.01f);
            }
        };
    };
    const auto waitingFrames = frames(waiting, {.position = {0, 0, 0}});
    const auto unheardFrames = frames(unheard, {.position = {0, 0, kFarAway}});
    std::vector<double> quotients, waitingMs, unheardMs;
    for (auto _ : state) {
        waitingFrames();
        unheardFrames();
        for (int i = 0; i < kSamples; ++i) {
            waitingMs.push_back(timeMs(waitingFrames) / kFramesPerSample);
            unheardMs.push_back(timeMs(unheardFrames) / kFramesPerSample);
            quotients.push_back(waitingMs.back() / unheardMs.back());
        }
    }
    state.counters["waitingMs"] = median(waitingMs);
    state.counters["outOfHearingMs"] = median(unheardMs);
    state.counters["waitingPerOutOfHearing"] = median(quotients);
}

enum class Hearing { None, All, Waiting };

// A frame of the sound director with every list that a document may give it full: emitters, stop
// sounds and hotspots that play on coming near, and trigger groups, spread over 10 m. With Hearing
// None the listener is far from all; with All among them, and the emitters have taken every voice,
// the rest waiting; with Waiting among them while other sounds hold every voice. The median frame
// of many counts.
void directorAtBounds(benchmark::State& state) {
    constexpr float kSpread = 10, kFarAway = 1000;
    constexpr int kSamples = 101, kFramesPerSample = 4;
    const auto hearing = static_cast<Hearing>(state.range(0));
    const auto place = [](size_t i, size_t count) {
        return Vec3{kSpread * (static_cast<float>(i) / static_cast<float>(count) - 0.5f), 0, 0};
    };
    SceneDescription scene{.startInTour = false};
    for (size_t i = 0; i < kMaxEmitters; ++i) {
        scene.emitters.push_back({.url = "e",
                                  .position = place(i, kMaxEmitters),
                                  .proximityTriggered = true,
                                  .radius = kSpread});
    }
    scene.waypoints.resize(kMaxStops);
    for (size_t i = 0; i < kMaxStopSounds; ++i) {
        Waypoint& stop = scene.waypoints[i % kMaxStops];
        stop.pose.position = place(i % kMaxStops, kMaxStops);
        stop.audio.push_back({.url = "a", .radius = kSpread});
    }
    // Half the hotspots have a trigger of their own; the others share the groups.
    constexpr size_t kGrouped = kMaxHotspots / 2;
    for (size_t i = 0; i < kMaxHotspots; ++i) {
        Hotspot& hotspot =
            scene.hotspots.emplace_back(Hotspot{.position = place(i, kMaxHotspots),
                                                .audioUrl = "a",
                                                .audioTrigger = Hotspot::AudioTrigger::Proximity,
                                                .proximityDistance = kSpread,
                                                .audioSpatial = true});
        for (size_t k = 0; i < kGrouped && k < kMaxTriggerGroups / kGrouped; ++k) {
            hotspot.triggerGroups.push_back(
                {.trigger = TriggerGroup::Trigger::Proximity, .audio = true, .radius = kSpread});
        }
    }
    const SharedClip clip = noise(1);
    Mixer mixer;
    if (hearing == Hearing::Waiting) fill(mixer, clip);
    SceneAudio director(&mixer);
    director.setScene(scene);
    const Listener listener{.position = {0, 0, hearing == Hearing::None ? kFarAway : 0}};
    const auto frames = [&] {
        for (int i = 0; i < kFramesPerSample; ++i) {
            director.update(listener, kNoStop, 0.01f);
        }
    };
    // The emitters take the voices first: each of theirs asks the mixer whether it plays, and
    // pans, every frame.
    director.attachClip("e", clip);
    frames();
    director.attachClip("a", clip);
    std::vector<double> frameMs;
    for (auto _ : state) {
        frames();
        for (int i = 0; i < kSamples; ++i) {
            frameMs.push_back(timeMs(frames) / kFramesPerSample);
        }
    }
    state.counters["frameMs"] = median(frameMs);
    state.counters["periodMs"] = 1000.0 / 90;
}

void crowds(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(directorHotspotsStart)->ArgsProduct({{100'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(directorGroups)->Apply(crowds);
BENCHMARK(directorClips)->ArgsProduct({{100'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(directorEmitters)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(directorAtBounds)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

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
    {"100k emitters waiting for a voice / out of hearing",
     "directorEmitters/100000:waitingPerOutOfHearing", "", atMost(1.5), std::nullopt, atMost(1.5)},
    // Each frame walks every list of the scene, with no spatial index, so the lists' bounds hold
    // this.
    {"Sounds at the document's bounds, unheard / a 90 Hz frame", "directorAtBounds/0:frameMs",
     "directorAtBounds/0:periodMs", atMost(0.05), std::nullopt, atMost(0.05)},
    {"Sounds at the bounds, every voice theirs / a 90 Hz frame", "directorAtBounds/1:frameMs",
     "directorAtBounds/1:periodMs", atMost(0.05), std::nullopt, atMost(0.05)},
    {"Sounds at the bounds, waiting for a voice / a 90 Hz frame", "directorAtBounds/2:frameMs",
     "directorAtBounds/2:periodMs", atMost(0.05), std::nullopt, atMost(0.05)},
};

} // namespace
} // namespace mrd::bench
