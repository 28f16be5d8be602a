#include <string>

#include <benchmark/benchmark.h>

#include "Ratio.h"
#include "content/Locomotion.h"
#include "content/SceneMarkers.h"
#include "content/Surface.h"
#include "scenes/Random.h"
#include "scenes/SeededScene.h"

namespace mrd::bench {
namespace {

constexpr uint32_t kMillion = 1'000'000;

// The scene is the one whose PLY splatLoad reads. Its model matrix decides how many cells it fills:
// thousands at the size of an object, and at that of a hall more than the caches hold.
constexpr float kObjectScale = 1, kHallScale = 10;

nav::Surface::Settings settingsFor(const SplatSet& set, float scale) {
    Mat4 model;
    model[0] = model[5] = model[10] = scale;
    return {model, nav::surfaceCellSize(nav::sceneRadius(set.boundsMin, set.boundsMax, model))};
}

void surfaceBuild(benchmark::State& state, float scale) {
    SplatSet set = scenes::makeSeededScene({.splats = uint32_t(state.range(0)) * kMillion});
    set.spreadOrder();
    nav::Surface surface;
    for (auto _ : state) {
        surface.build(set.positions, set.colours, settingsFor(set, scale));
    }
    state.counters["cells"] = double(surface.cellCount());
}

// A frame's share of a document with that many hotspots, all visible and most behind the surface.
void hotspotFrame(benchmark::State& state) {
    const SplatSet set = scenes::makeSeededScene({.splats = kMillion});
    nav::Surface surface;
    surface.build(set.positions, set.colours, settingsFor(set, kHallScale));

    SceneDescription scene;
    scenes::Random random(1);
    for (int64_t i = 0; i < state.range(0); ++i) {
        scene.hotspots.push_back({.position = random.vector(-1e4f, 1e4f)});
    }
    const Vec3 eye = scenes::kSeededSceneCentre * kHallScale;
    SceneMarkers markers;
    for (auto _ : state) {
        const Pointed hovered{.hotspot = scene.pickHotspot(eye, eye, kForward)};
        markers.update(scene, eye, surface.hitTest(), hovered, kNoHotspot);
    }
    state.counters["periodMs"] = 1000.0 / 90;
}

void builds(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1)->Arg(4)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly();
    benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(surfaceBuild, object, kObjectScale)->Apply(builds);
BENCHMARK_CAPTURE(surfaceBuild, hall, kHallScale)->Apply(builds);
BENCHMARK(hotspotFrame)->Arg(100)->Arg(kMaxHotspots)->Arg(100'000)->Unit(benchmark::kMillisecond);

Targets targetsFor(const std::string& size) {
    const std::string title = "Surface (" + size + ")", name = "surfaceBuild/" + size;
    return {
        {title + ", 4M splats / 1M splats", name + "/4", name + "/1", atMost(5)},
        {title + ", 1M splats / loading the PLY", name + "/1", "splatLoad/ply/1", atMost(3)},
        {title + ", 4M splats / loading the PLY", name + "/4", "splatLoad/ply/4", atMost(3)},
    };
}

const std::string kHotspotsAtBound = "hotspotFrame/" + std::to_string(kMaxHotspots);

const Targets kTargets[] = {
    targetsFor("object"),
    targetsFor("hall"),
    // Every frame walks the hotspots whole, so the document's bound on them holds this.
    {{"Hotspot markers and a pick at the document's bound / a 90 Hz frame", kHotspotsAtBound,
      kHotspotsAtBound + ":periodMs", atMost(0.05), std::nullopt, atMost(0.05)}},
};

} // namespace
} // namespace mrd::bench
