#include <chrono>
#include <fstream>
#include <thread>

#include <benchmark/benchmark.h>

#include "Files.h"
#include "Memory.h"
#include "Ratio.h"
#include "base/Files.h"
#include "base/Text.h"
#include "platform/Services.h"
#include "scenes/SeededScene.h"
#include "scenes/Writers.h"
#include "splat/Ply.h"
#include "splat/SplatFile.h"

namespace mrd::bench {
namespace {

constexpr uint32_t kMillion = 1'000'000;

// Writes the scene on first use.
std::string scenePath(uint32_t millions, const char* ending) {
    const std::string path = benchFiles() + format("/%u.%s", millions, ending);
    if (!fileSize(path)) {
        scenes::saveScene(scenes::makeSeededScene({.splats = millions * kMillion, .shBands = 3}),
                          path, scenes::SogVersion::V3, nullptr);
    }
    return path;
}

double megabytes(const SplatSet& set) {
    const size_t values = set.positions.size() + set.rotations.size() + set.scales.size() +
                          set.colours.size() + set.shLabels.size() + set.shPalette.size();
    return double(values * sizeof(float)) / kMegabyte;
}

void splatPlainRead(benchmark::State& state) {
    const std::string path = scenePath(1, "ply");
    std::vector<char> block(1 << 20);
    for (auto _ : state) {
        std::ifstream file(toPath(path), std::ios::binary);
        while (file.read(block.data(), std::streamsize(block.size()))) {
        }
    }
}

// From the path to the set in spread order, as the viewer does it.
void splatLoad(benchmark::State& state, const char* ending) {
    const std::string path = scenePath(uint32_t(state.range(0)), ending);
    const double before = startAfresh();
    SplatSet set;
    std::chrono::duration<double, std::milli> loading{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        if (!loadSplatFile(path, SplatFormat::Auto, quest::makeDecoder(0, 0), {}, set, nullptr,
                           &error)) {
            return state.SkipWithError(error.c_str());
        }
        set.spreadOrder();
        loading += std::chrono::steady_clock::now() - start;
    }
    state.counters["peakMB"] = peakMegabytes() - before;
    state.counters["msPerMillion"] =
        loading.count() / double(state.iterations()) / double(state.range(0));
    state.counters["setMB"] = megabytes(set);
}

// The same in small pages, the Windows program's floor.
void splatLoadSmallPages(benchmark::State& state, const char* ending) {
    const SmallPages small;
    splatLoad(state, ending);
}

// A PLY from a drive that gives 100 MB/s, as many a disk does when the file isn't cached. The
// figure is the whole process's processor time: while the drive is slow, the readers must leave
// the cores to the compositor.
void splatSlowDrive(benchmark::State& state) {
    constexpr double kBytesPerSecond = 100e6;
    std::vector<uint8_t> file;
    if (!readFile(scenePath(1, "ply"), file)) return state.SkipWithError("can't read the PLY");
    const std::span<const uint8_t> bytes = file;
    SplatSet set;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::span<const uint8_t> rest = bytes;
        const auto read = [&](std::span<uint8_t> into) {
            const size_t size = std::min(into.size(), rest.size());
            std::copy_n(rest.begin(), size, into.begin());
            rest = rest.subspan(size);
            const std::chrono::duration<double> due((bytes.size() - rest.size()) / kBytesPerSecond);
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(due));
            return size;
        };
        std::string error;
        if (!readPly({read, bytes.size()}, {}, set, nullptr, &error)) {
            return state.SkipWithError(error.c_str());
        }
    }
}

void singleRuns(benchmark::internal::Benchmark* benchmark) {
    benchmark->Iterations(1)->Repetitions(7)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
}

BENCHMARK(splatPlainRead)->Apply(singleRuns);
BENCHMARK_CAPTURE(splatLoad, ply, "ply")->Arg(1)->Arg(4)->Apply(singleRuns);
BENCHMARK_CAPTURE(splatLoad, compressed, "compressed.ply")->Arg(1)->Arg(4)->Apply(singleRuns);
// 8M splats, the largest budget's, an ordinary scene, and the first whose pictures come near the
// memory that may be decoding at once.
BENCHMARK_CAPTURE(splatLoad, sog, "sog")->Arg(1)->Arg(4)->Arg(8)->Apply(singleRuns);
BENCHMARK_CAPTURE(splatLoad, splat, "splat")->Arg(1)->Arg(4)->Apply(singleRuns);
BENCHMARK_CAPTURE(splatLoadSmallPages, ply, "ply")->Arg(1)->Apply(singleRuns);
BENCHMARK_CAPTURE(splatLoadSmallPages, compressed, "compressed.ply")->Arg(1)->Apply(singleRuns);
BENCHMARK_CAPTURE(splatLoadSmallPages, sog, "sog")->Arg(1)->Apply(singleRuns);
BENCHMARK_CAPTURE(splatLoadSmallPages, splat, "splat")->Arg(1)->Apply(singleRuns);
BENCHMARK(splatSlowDrive)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly()
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The Windows program's loads against the Linux program's in the same pages.
constexpr double kWindowsToLinux = 1.3;

// A large SOG's load time per splat against a small one's.
constexpr double kLargeSogPerSplat = 1.3;

Targets targetsFor(const std::string& title, const std::string& name, double maxMemory) {
    const std::string one = "splatLoad/" + name + "/1", four = "splatLoad/" + name + "/4";
    const std::string small = "splatLoadSmallPages/" + name + "/1";
    return {
        {title + ", 1M splats / plain read of the PLY", one, "splatPlainRead", atMost(10)},
        {title + ", 1M splats in small pages / plain read", small, "splatPlainRead", atMost(10),
         atMost(kWindowsToLinux)},
        {title + ", 4M splats / 1M splats", four, one, atMost(4.6)},
        {title + ", 1M splats: peak MB / set MB", one + ":peakMB", one + ":setMB",
         atMost(maxMemory)},
        {title + ", 4M splats: peak MB / set MB", four + ":peakMB", four + ":setMB",
         atMost(maxMemory)},
    };
}

const Targets kTargets[] = {
    targetsFor("PLY", "ply", 1.5),
    targetsFor("Compressed PLY", "compressed", 2),
    targetsFor("SOG", "sog", 2),
    {{"SOG, 8M splats / 1M splats, time per splat", "splatLoad/sog/8:msPerMillion",
      "splatLoad/sog/1:msPerMillion", atMost(kLargeSogPerSplat)}},
    targetsFor(".splat", "splat", 2),
    {{"PLY of 1M splats from a 100 MB/s drive: CPU / wall time", "splatSlowDrive:cpu",
      "splatSlowDrive", atMost(1), std::nullopt, atMost(1)}},
};

} // namespace
} // namespace mrd::bench
