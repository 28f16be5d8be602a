#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "Memory.h"
#include "Ratio.h"
#include "render/EyeRing.h"
#include "render/HeadlessGpu.h"
#include "render/SortWorker.h"
#include "scenes/SeededScene.h"

namespace mrd::bench {
namespace {

using test::require;

constexpr uint32_t kMillion = 1'000'000;
constexpr size_t kPackedSplatBytes = 16 + 16 + 8;
constexpr uint32_t kEyeSize = 1024;

// Near enough that the smallest splats of a million are still drawn, and all of the ball is seen.
constexpr Vec3 kHead = scenes::kSeededSceneCentre + Vec3{0, 0, 1.6f};

const SplatSet& sceneOf(int64_t splats) {
    static std::map<int64_t, SplatSet> made;
    SplatSet& set = made[splats];
    if (set.count == 0) {
        set = scenes::makeSeededScene({.splats = uint32_t(splats)});
        set.spreadOrder(); // as the viewer does with every scene
    }
    return set;
}

struct Rig {
    explicit Rig(uint32_t eyeSize) : ring(gpu.handles(), {.size = eyeSize}) {
        require(renderer && context.init(gpu.handles(), nullptr), "no renderer");
    }

    void show(const SplatSet& splats) {
        require(renderer->setScene(splats, {}, nullptr), "no scene");
    }

    test::HeadlessGpu gpu;
    VulkanContext context;
    test::EyeRing ring;
    std::unique_ptr<Renderer> renderer = createVulkanRenderer(gpu.handles(), {}, nullptr);
};

// As the viewer sorts: on the worker's thread, for an eye that moves a little every frame, timed
// by the worker itself, once the first sort has set its buffers up.
class ViewerSort {
public:
    ViewerSort() : worker_(std::vector<float>(scene().positions.begin(), scene().positions.end())) {
        sort();
    }

    /// In milliseconds.
    double sort() {
        worker_.request(kHead + Vec3{sway_ += 1e-3f, 0, 0});
        double milliseconds = 0;
        while (!worker_.takeResult(order_, milliseconds)) {
            std::this_thread::yield();
        }
        return milliseconds;
    }

private:
    static const SplatSet& scene() { return sceneOf(kMillion); }

    SortWorker worker_;
    std::vector<uint32_t> order_;
    float sway_ = 0;
};

// Sorts in turn with a worker under the viewer's heap and one under the heap's own moving
// threshold, which keeps blocks of the sort's size in the heap once one has been freed: the floor
// that the sort's own buffers must reach. The median of the paired quotients counts, as a sort
// takes a few tens of milliseconds and a loaded machine moves single sorts by as much as the
// difference sought.
void renderCpuSort(benchmark::State& state) {
    constexpr int kPairs = 15;
    ViewerSort viewer;
    std::optional<ViewerSort> floor;
    {
        const MovingThreshold moving;
        floor.emplace();
    }
    std::vector<double> quotients, viewerMs, floorMs;
    size_t faults = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            const size_t faultsBefore = pageFaults();
            viewerMs.push_back(viewer.sort());
            faults += pageFaults() - faultsBefore;
            {
                const MovingThreshold moving;
                floorMs.push_back(floor->sort());
            }
            quotients.push_back(viewerMs.back() / floorMs.back());
        }
    }
    state.counters["viewerMs"] = median(viewerMs);
    state.counters["movingThresholdMs"] = median(floorMs);
    state.counters["perMovingThreshold"] = median(quotients);
    state.counters["faults"] = double(faults) / double(viewerMs.size());
}

void renderPlainSort(benchmark::State& state) {
    const SplatSet& set = sceneOf(kMillion);
    std::vector<uint32_t> order;
    for (auto _ : state) {
        sortByDistance(set.positions, kHead, order);
    }
}

void renderStdSort(benchmark::State& state) {
    const SplatSet& set = sceneOf(kMillion);
    std::vector<float> distances(set.count);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < set.count; ++i) {
            const float* p = &set.positions[3 * i];
            distances[i] = distance({p[0], p[1], p[2]}, kHead);
        }
        state.ResumeTiming();
        std::sort(distances.begin(), distances.end());
    }
}

void forgetFreedMemory(benchmark::State& state) {
    state.PauseTiming();
    startAfresh();
    state.ResumeTiming();
}

void renderSetScene(benchmark::State& state) {
    const SplatSet& set = sceneOf(kMillion);
    Rig rig(1);
    for (auto _ : state) {
        forgetFreedMemory(state);
        rig.show(set);
    }
}

// From malloc, as a software driver's memory is.
void renderPlainCopy(benchmark::State& state) {
    const std::vector<std::byte> packed(kMillion * kPackedSplatBytes, std::byte{1});
    for (auto _ : state) {
        forgetFreedMemory(state);
        const Owned<void*, ReleaseWith<std::free>> copy(std::malloc(packed.size()));
        require(bool(copy), "no memory");
        benchmark::DoNotOptimize(std::memcpy(copy.get(), packed.data(), packed.size()));
    }
}

// The commands are never submitted: only the CPU's share of a frame counts here.
void renderRecord(benchmark::State& state) {
    Rig rig(kEyeSize);
    rig.show(sceneOf(state.range(0)));
    const FrameParams params = test::eyesAt(kHead);
    for (auto _ : state) {
        rig.ring.rehearse([&](VkCommandBuffer commands, const FrameTarget& target) {
            return rig.renderer->draw(commands, target, params);
        });
    }
}

void renderGpu(benchmark::State& state) {
    Rig rig(kEyeSize);
    rig.show(sceneOf(state.range(0)));
    VulkanHandle<VkQueryPool> queries;
    require(rig.context.create(
                queries, {.queryType = VK_QUERY_TYPE_TIMESTAMP, .queryCount = kDrawTimestamps}),
            "no timestamps");
    FrameParams params = test::eyesAt(kHead);
    params.timestamps = queries.get();

    using Ticks = std::array<uint64_t, kDrawTimestamps>;
    const auto frame = [&] {
        rig.ring.shoot([&](VkCommandBuffer commands, const FrameTarget& target) {
            vkCmdResetQueryPool(commands, queries.get(), 0, kDrawTimestamps);
            return rig.renderer->draw(commands, target, params);
        });
        Ticks ticks;
        require(
            vkGetQueryPoolResults(rig.context.device(), queries.get(), 0, kDrawTimestamps,
                                  sizeof(ticks), ticks.data(), sizeof(uint64_t),
                                  VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT) == VK_SUCCESS,
            "no timestamps");
        return ticks;
    };

    frame(); // A driver may compile its shaders on first use.
    const double msPerTick = rig.context.properties().limits.timestampPeriod * 1e-6;
    for (auto _ : state) {
        const Ticks ticks = frame();
        const auto keepBest = [&](const char* name, DrawTimestamp end) {
            const double ms = double(ticks[end] - ticks[end - 1]) * msPerTick;
            double& best = state.counters.try_emplace(name, ms).first->second.value;
            best = std::min(best, ms);
        };
        keepBest("project_ms", kTimestampProjected);
        keepBest("sort_ms", kTimestampSorted);
        keepBest("draw_ms", kTimestampDrawn);
    }
}

BENCHMARK(renderCpuSort)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(renderPlainSort)->Unit(benchmark::kMillisecond);
BENCHMARK(renderStdSort)->Unit(benchmark::kMillisecond);
BENCHMARK(renderSetScene)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(renderPlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(renderRecord)
    ->Unit(benchmark::kMicrosecond)
    ->Arg(10'000)
    ->Arg(kMillion)
    ->Iterations(50'000);
BENCHMARK(renderGpu)->Unit(benchmark::kMillisecond)->Arg(250'000)->Arg(kMillion)->Iterations(4);

constexpr Bound kLinear = atMost(4 * 1.15);

const Targets kTargets = {
    {"CPU sort of 1M splats against std::sort", "renderPlainSort", "renderStdSort",
     atMost(1.0 / 3)},
    {"CPU sort of 1M splats, as the viewer sorts / under the heap's moving threshold",
     "renderCpuSort:perMovingThreshold", "", atMost(1.2)},
    // Its buffers are 6 MB, some 1,500 pages, each faulted in again if they were mapped afresh.
    {"CPU sort of 1M splats, as the viewer sorts: page faults a sort", "renderCpuSort:faults", "",
     atMost(100)},
    {"setScene of 1M splats against a plain copy", "renderSetScene", "renderPlainCopy", atMost(5)},
    {"Recording a frame, 1M splats against 10k", "renderRecord/1000000", "renderRecord/10000",
     atMost(1.2)},
    {"GPU projection (ms), 1M splats against 250k", "renderGpu/1000000:project_ms",
     "renderGpu/250000:project_ms", kLinear},
    {"GPU sort (ms), 1M splats against 250k", "renderGpu/1000000:sort_ms",
     "renderGpu/250000:sort_ms", kLinear},
    {"GPU draw (ms), 1M splats against 250k", "renderGpu/1000000:draw_ms",
     "renderGpu/250000:draw_ms", kLinear},
};

} // namespace
} // namespace mrd::bench
