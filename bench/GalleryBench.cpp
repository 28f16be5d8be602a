// Against the gallery that scripts/bench serves, which has one scene of 250 MB.

#include <thread>

#include <benchmark/benchmark.h>

#include "Memory.h"
#include "PlainRead.h"
#include "Ratio.h"
#include "base/BuildInfo.h"
#include "base/Files.h"
#include "base/Text.h"
#include "gallery/LookfarFeed.h"
#include "gallery/SceneDownload.h"
#include "platform/Services.h"
#include "support/TempFolder.h"

namespace mrd::bench {
namespace {

const std::string kLargeFile = std::string(kGalleryOrigin) + "/files/large.splat";

// The same file into the same folder, by the platform's plainest client.
void galleryPlainRead(benchmark::State& state) {
    const test::TempFolder folder;
    for (auto _ : state) {
        if (std::string error; !plainDownload(kLargeFile, folder / "scene.splat", error)) {
            return state.SkipWithError(error.c_str());
        }
    }
}

void galleryDownload(benchmark::State& state) {
    const test::TempFolder folder;
    const std::unique_ptr<Http> http = quest::makeHttp();
    const double before = startAfresh();
    for (auto _ : state) {
        std::string error;
        if (!downloadScene(*http, {.kind = SceneKind::Splat, .url = kLargeFile},
                           {.folder = folder.path(),
                            .removeTree = quest::removeTree,
                            .freeSpace = quest::freeSpace},
                           {}, &error)) {
            return state.SkipWithError(error.c_str());
        }
    }
    state.counters["peakMB"] = peakMegabytes() - before;
    state.counters["fileMB"] = double(fileSize(folder / "scene.splat").value()) / kMegabyte;
}

// The part of quitting that a download can hold up.
void galleryQuit(benchmark::State& state) {
    using quest::LookfarFeed;
    const test::TempFolder folder;
    auto feed = std::make_unique<LookfarFeed>(quest::makeHttp(), nullptr, quest::removeTree,
                                              quest::freeSpace, folder.path(), 1);
    feed->requestScene("large", "");
    LookfarFeed::SceneStatus status;
    while ((status = feed->sceneStatus()).progress < 0.1f) {
        if (!status.error.empty()) return state.SkipWithError(status.error.c_str());
        std::this_thread::yield();
    }
    for (auto _ : state) {
        feed.reset();
    }
}

void onceEach(benchmark::internal::Benchmark* benchmark) {
    benchmark->Iterations(1)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
}

BENCHMARK(galleryPlainRead)->Apply(onceEach);
BENCHMARK(galleryDownload)->Apply(onceEach);
BENCHMARK(galleryQuit)->Apply(onceEach);

const Targets kTargets = {
    // Against curl on Linux, and a bare WinHTTP read on Windows.
    {"Download of 250 MB / a plain read of it", "galleryDownload", "galleryPlainRead", atMost(1.5),
     std::nullopt, atMost(1.3)},
    {"Download of 250 MB: peak MB / file MB", "galleryDownload:peakMB", "galleryDownload:fileMB",
     atMost(0.05)},
    {"Stopping in mid-download", "galleryQuit", "",
     atMost(100)}, // a cancel is seen at the next poll
};

} // namespace
} // namespace mrd::bench
