#include <benchmark/benchmark.h>

#include "Files.h"
#include "Ratio.h"
#include "base/Text.h"
#include "platform/Services.h"
#include "scans/ScanSplats.h"
#include "scenes/RoomScan.h"

namespace mrd::bench {
namespace {

// From the folder to the splats, photos included. The scans are those that scripts/bench makes,
// as the Windows program has no JPEG encoder to write its own with.
void scanFusion(benchmark::State& state) {
    const scenes::RoomScanOptions room{.frames = uint32_t(state.range(0))};
    const std::string folder = benchFiles() + format("/scan-%u", room.frames);
    for (auto _ : state) {
        SplatSet splats;
        std::string error;
        if (!scan::buildSplats(folder, quest::makeDecoder(320, 320), {}, splats, &error)) {
            return state.SkipWithError(error.c_str());
        }
    }
    state.counters["depthSamples"] = {double(room.frames) * room.depthSize * room.depthSize,
                                      benchmark::Counter::kIsIterationInvariantRate};
}

BENCHMARK(scanFusion)->Arg(48)->Arg(192)->Iterations(3)->Unit(benchmark::kMillisecond);

const Targets kTargets = {
    {"Scan fusion, 192 frames / 48 frames", "scanFusion/192", "scanFusion/48", atMost(4 * 1.25)},
};

} // namespace
} // namespace mrd::bench
