// The viewer itself is measured, on the simulated headset: see tools/harness/frame_cost.py.

#include <cstdio>

#include <benchmark/benchmark.h>

#include "Ratio.h"

namespace mrd::bench {
namespace {

constexpr double kPeriodMs = 1000.0 / 90;

void frameThread(benchmark::State& state) {
    for (auto _ : state) {
        double seconds = 0;
        std::FILE* output = popen("/usr/bin/python3 -P -m harness.frame_cost", "r");
        const bool read = output && std::fscanf(output, "%lf", &seconds) == 1;
        if (!output || pclose(output) != 0 || !read) return state.SkipWithError("no figure");
        state.SetIterationTime(seconds);
    }
    state.counters["periodMs"] = kPeriodMs;
}

[[maybe_unused]] const bool kRegistered = [] {
    if (kRunsLinuxTools) {
        benchmark::RegisterBenchmark("frameThread", frameThread)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

const Targets kTargets = {
    {"Frame thread, 128 hotspots and the menu / a 90 Hz frame", "frameThread",
     "frameThread:periodMs", atMost(0.05), std::nullopt, std::nullopt,
     "the harness is a Linux program, and drives the Linux viewer"},
};

} // namespace
} // namespace mrd::bench
