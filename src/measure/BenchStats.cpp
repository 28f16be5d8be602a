/*
 * Collects the samples of one measurement and sums them up as JSON. Input is filtered on arrival
 * and kept in full, and the statistics are worked out from the kept lists when asked for. Frames,
 * GPU times and GPU clocks come in through separate calls, so their lists can differ in length.
 * The one link between them is that addGpuTimes turns milliseconds into cycles with the newest
 * clock sample, so a clock must be added before the times it applies to.
 */
#include "measure/BenchStats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "measure/DisplaySlots.h"
#include "measure/JsonText.h"

namespace quest {
namespace {

using Samples = std::vector<double>;

// By nearest rank.
double percentile(Samples samples, double p) {
    if (samples.empty()) return 0;
    const auto count = double(samples.size());
    // The rank counts from 1 and is clamped to 1..count before it becomes an index. Ten samples at
    // p = 0.95 give ceil(9.5) = 10, so index 9, the largest; p = 0 still gives the first.
    const auto nth = samples.begin() + int64_t(std::clamp(std::ceil(count * p), 1.0, count) - 1);
    // This reorders the samples, so they are taken by value and the caller's list keeps its order
    // of arrival.
    std::ranges::nth_element(samples, nth);
    return *nth;
}

double meanOf(const Samples& samples) {
    if (samples.empty()) return 0;
    return std::accumulate(samples.begin(), samples.end(), 0.0) / double(samples.size());
}

double maxOf(const Samples& samples) {
    return samples.empty() ? 0 : std::ranges::max(samples);
}

JsonObject meanP95Json(const Samples& samples) {
    return JsonObject()
        .add("mean", formatFixed(meanOf(samples), 3))
        .add("p95", formatFixed(percentile(samples, 0.95), 3));
}

void addUnlessEmpty(JsonObject& json, const char* key, const Samples& samples) {
    if (!samples.empty()) json.add(key, meanP95Json(samples).text());
}

} // namespace

void BenchStats::addFrame(double ms, double refreshHz, double workMs) {
    // Written as a negation so that a NaN rate is turned away too.
    if (!isFrameInterval(ms) || !(refreshHz > 0)) return;
    intervalMs_.push_back(ms);
    totalMs_ += ms;
    // At 72 Hz, 28 ms is 2.016 refreshes, rounded to 2, so one slot was missed.
    missedSlots_ += missedSlots(ms, refreshHz);
    // A bad work time is dropped alone. The frame still counts, so workMs_ can be shorter than
    // intervalMs_.
    if (std::isfinite(workMs) && workMs >= 0) workMs_.push_back(workMs);
}

void BenchStats::addGpuTimes(const GpuTimes& times) {
    // A NaN total fails this test like a negative one, and the pass times are then dropped with
    // it.
    if (!(times.totalMs >= 0)) return;
    gpuTotalMs_.push_back(times.totalMs);
    if (times.projectMs >= 0) gpuProjectMs_.push_back(times.projectMs);
    if (times.sortMs >= 0) gpuSortMs_.push_back(times.sortMs);
    if (times.drawMs >= 0) gpuDrawMs_.push_back(times.drawMs);

    if (gpuMHz_.empty()) return;
    // MHz times milliseconds is thousands of cycles, hence the division to get millions: 500 MHz
    // for 8 ms is 4 million.
    gpuMcyclesTotal_.push_back(gpuMHz_.back() * times.totalMs / 1000);
    if (times.drawMs >= 0) gpuMcyclesDraw_.push_back(gpuMHz_.back() * times.drawMs / 1000);
}

void BenchStats::addGpuClock(double mhz) {
    if (std::isfinite(mhz) && mhz > 0) gpuMHz_.push_back(mhz);
}

double BenchStats::fps() const {
    return totalMs_ > 0 ? double(frames()) * 1000 / totalMs_ : 0;
}

double BenchStats::missedFraction() const {
    // The whole is all slots, fed and missed: 95 frames and 5 missed slots give 0.05.
    return frames() > 0 ? double(missedSlots_) / double(missedSlots_ + frames()) : 0;
}

double BenchStats::meanGpuMs() const {
    return gpuTotalMs_.empty() ? -1 : meanOf(gpuTotalMs_);
}

double BenchStats::meanGpuClock() const {
    return gpuMHz_.empty() ? -1 : meanOf(gpuMHz_);
}

std::string BenchStats::gpuTimesJson() const {
    JsonObject json;
    json.add("frames", std::to_string(gpuTotalMs_.size()));
    if (!gpuTotalMs_.empty()) {
        json.add("total", JsonObject()
                              .add("mean", formatFixed(meanOf(gpuTotalMs_), 3))
                              .add("p50", formatFixed(percentile(gpuTotalMs_, 0.5), 3))
                              .add("p95", formatFixed(percentile(gpuTotalMs_, 0.95), 3))
                              .add("max", formatFixed(maxOf(gpuTotalMs_), 3))
                              .text());
    }
    addUnlessEmpty(json, "project", gpuProjectMs_);
    addUnlessEmpty(json, "sort", gpuSortMs_);
    addUnlessEmpty(json, "draw", gpuDrawMs_);
    return json.text();
}

std::string BenchStats::toJson() const {
    JsonObject json;
    json.add("frames", std::to_string(frames()))
        .add("seconds", formatFixed(totalMs_ / 1000, 2))
        .add("fps", formatFixed(fps(), 2))
        .add("missedSlots", std::to_string(missedSlots_))
        .add("missedPercent", formatFixed(missedFraction() * 100, 2))
        .add("intervalMs", JsonObject()
                               .add("p50", formatFixed(percentile(intervalMs_, 0.5), 2))
                               .add("p95", formatFixed(percentile(intervalMs_, 0.95), 2))
                               .add("p99", formatFixed(percentile(intervalMs_, 0.99), 2))
                               .add("max", formatFixed(maxOf(intervalMs_), 2))
                               .text())
        .add("workMs", meanP95Json(workMs_).add("max", formatFixed(maxOf(workMs_), 3)).text())
        .add("gpuMs", gpuTimesJson());
    // ranges::min needs at least one element, which this check ensures. The statistics above need
    // none, as their helpers give 0 for an empty list.
    if (!gpuMHz_.empty()) {
        json.add("gpuMHz", JsonObject()
                               .add("samples", std::to_string(gpuMHz_.size()))
                               .add("mean", formatFixed(meanOf(gpuMHz_), 1))
                               .add("min", formatFixed(std::ranges::min(gpuMHz_), 1))
                               .add("max", formatFixed(maxOf(gpuMHz_), 1))
                               .text());
    }
    if (!gpuMcyclesTotal_.empty()) {
        JsonObject cycles;
        addUnlessEmpty(cycles, "total", gpuMcyclesTotal_);
        addUnlessEmpty(cycles, "draw", gpuMcyclesDraw_);
        json.add("gpuMcycles", cycles.text());
    }
    return json.text();
}

} // namespace quest
