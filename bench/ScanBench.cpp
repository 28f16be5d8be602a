#include <benchmark/benchmark.h>

#include "Ratio.h"
#include "platform/Services.h"
#include "scans/ScanSplats.h"
#include "scenes/Jpeg.h"
#include "scenes/RoomScan.h"
#include "support/TempFolder.h"

namespace mrd::bench {
namespace {

// From the folder to the splats, photos included.
void scanFusion(benchmark::State& state) {
    const test::TempFolder folder;
    const scenes::RoomScanOptions room{.frames = uint32_t(state.range(0))};
    if (!scenes::writeRoomScan(folder.path(), room, scenes::encodeJpeg)) {
        return state.SkipWithError("can't write the scan");
    }
    for (auto _ : state) {
        SplatSet splats;
        std::string error;
        if (!scan::buildSplats(folder.path(), quest::makeDecoder(320, 320), {}, splats, &error)) {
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
