// The viewer itself is measured, on the simulated headset: see tools/harness/frame_cost.py,
// tools/harness/frame_open.py and tools/harness/frame_maps.py.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "Memory.h"
#include "Ratio.h"
#include "platform/Services.h"

namespace mrd::bench {
namespace {

constexpr double kPeriodMs = 1000.0 / 90;

// The one figure that a harness module prints.
bool harnessFigure(const char* module, double& figure) {
    std::FILE* output =
        popen(("/usr/bin/python3 -P -m harness." + std::string(module)).c_str(), "r");
    const bool read = output && std::fscanf(output, "%lf", &figure) == 1;
    return output && pclose(output) == 0 && read;
}

// The frame thread's processor time, in seconds, that a harness module gives, against a frame.
void frameThreadTime(benchmark::State& state, const char* module) {
    for (auto _ : state) {
        double seconds = 0;
        if (!harnessFigure(module, seconds)) return state.SkipWithError("no figure");
        state.SetIterationTime(seconds);
    }
    state.counters["periodMs"] = kPeriodMs;
}

void frameThreadMaps(benchmark::State& state) {
    for (auto _ : state) {
        double calls = 0;
        if (!harnessFigure("frame_maps", calls)) return state.SkipWithError("no figure");
        state.counters["calls"] = calls;
    }
}

// A scene's document, tiles and lists, read on the feed's worker and freed on the frame thread as
// the next scene opens, leave tens of megabytes of small free blocks, whose pages the viewer then
// has given back while the frames run. The C library on Linux gives each thread a heap of its own,
// and a block goes back to the heap it came from, so the frame thread's heap holds none of them. No
// allocation of a frame may wait for their return for more than a small part of a frame. The
// figure is the worst single free and allocation of the frame thread's over the next frames, in
// milliseconds, of those during which the system didn't give the processor to another thread: a
// loaded machine does that for milliseconds at a time, and a wait for a lock is not that. Of five
// scenes, the median counts.
void frameHeapAfterScene(benchmark::State& state) {
    const size_t sceneBytes = size_t(state.range(0)) * 1'000'000, kFrameBlocks = 2'000;
    constexpr auto kWatched = std::chrono::milliseconds(300);
    std::mt19937 dice(7);
    std::uniform_int_distribution<size_t> smallSize(16, 1024);
    quest::returnFreeMemory(); // which starts its thread at the first scene, once
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<void*> scene;
        std::thread([&] {
            for (size_t bytes = 0; bytes < sceneBytes;) {
                const size_t size = smallSize(dice);
                scene.push_back(std::malloc(size));
                bytes += size;
            }
        }).join();
        state.ResumeTiming();
        for (void* block : scene) {
            std::free(block);
        }
        quest::returnFreeMemory(); // as the viewer does once a scene has opened
        double worstMs = 0;
        std::vector<void*> frame(kFrameBlocks);
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < kWatched) {
            for (void*& block : frame) {
                const size_t preempted = preemptions();
                const auto before = std::chrono::steady_clock::now();
                std::free(block);
                block = std::malloc(smallSize(dice) * 4);
                const std::chrono::duration<double, std::milli> took =
                    std::chrono::steady_clock::now() - before;
                if (preemptions() == preempted) worstMs = std::max(worstMs, took.count());
            }
        }
        for (void* block : frame) {
            std::free(block);
        }
        state.counters["worstMs"] = worstMs;
    }
}

BENCHMARK(frameHeapAfterScene)
    ->Arg(100)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool kRegistered = [] {
    if (kRunsLinuxTools) {
        for (const auto& [name, module] : {std::pair{"frameThread", "frame_cost"},
                                           std::pair{"frameThreadOpening", "frame_open"}}) {
            benchmark::RegisterBenchmark(name, frameThreadTime, module)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark("frameThreadMaps", frameThreadMaps)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

const Targets kTargets = {
    {"Frame thread, 128 hotspots and the menu / a 90 Hz frame", "frameThread",
     "frameThread:periodMs", atMost(0.05), std::nullopt, std::nullopt,
     "the harness is a Linux program, and drives the Linux viewer"},
    // Where the frame thread read the document itself, that frame took 230 to 340 ms.
    {"Frame thread, its longest frame as 100,000 hotspots open / a 90 Hz frame",
     "frameThreadOpening", "frameThreadOpening:periodMs", atMost(0.5), std::nullopt, std::nullopt,
     "the harness is a Linux program, and drives the Linux viewer"},
    {"Frame thread's map and unmap calls, popup and menu repainted", "frameThreadMaps:calls", "",
     atMost(0), std::nullopt, std::nullopt,
     "the harness traces the Linux viewer's frame thread with a Linux tool"},
    {"Frame thread's worst allocation as 100 MB of small blocks are given back (ms)",
     "frameHeapAfterScene/100:worstMs", "", atMost(1)},
};

} // namespace
} // namespace mrd::bench
