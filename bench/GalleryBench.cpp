// Against the gallery that scripts/bench serves, which has one scene of 250 MB.

#include <cstdlib>
#include <thread>

#include <benchmark/benchmark.h>

#include "Memory.h"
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

void galleryCurl(benchmark::State& state) {
    const test::TempFolder folder;
    const char* const authorities = std::getenv("SSL_CERT_FILE");
    const std::string command = format(R"(curl --silent --fail --cacert "%s" --output "%s" %s)",
                                       authorities ? authorities : "",
                                       (folder / "scene.splat").c_str(), kLargeFile.c_str());
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) return state.SkipWithError("curl failed");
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

BENCHMARK(galleryCurl)->Apply(onceEach);
BENCHMARK(galleryDownload)->Apply(onceEach);
BENCHMARK(galleryQuit)->Apply(onceEach);

const Targets kTargets = {
    // Curl runs on Linux alone, so the Windows program is set against the same Linux curl.
    {"Download of 250 MB / curl", "galleryDownload", "galleryCurl", atMost(1.5), atMost(2),
     atMost(2)},
    {"Download of 250 MB: peak MB / file MB", "galleryDownload:peakMB", "galleryDownload:fileMB",
     atMost(0.05)},
    {"Stopping in mid-download", "galleryQuit", "",
     atMost(100)}, // a cancel is seen at the next poll
};

} // namespace
} // namespace mrd::bench
