/*
 * Judges a run's frame pacing from running totals, a histogram of intervals and a sliding window
 * of about a second. Each valid interval first fills the warm-up, and from then on feeds all
 * three. Percentiles are read from the histogram, the worst frame rate from the window, and
 * verdict() holds both, with the average rate and missed slots, against limits for the target
 * rate. Results come out as JSON text, in which a value that isn't finite becomes null.
 */
#include "measure/FrameMeter.h"

#include <algorithm>
#include <cmath>

#include "measure/DisplaySlots.h"
#include "measure/JsonText.h"

namespace quest {
namespace {

constexpr double kWarmupMs = 5000;
constexpr double kWindowMs = 1000;
constexpr double kVerdictAfterMs = 60000;
constexpr double kMaxMissedFraction = 0.005;

struct Cadence {
    double minFps;
    double maxP99Ms;
    double minWorstWindowFps;
};

Cadence requiredCadence(double targetHz) {
    if (targetHz == 90) return {89.5, 12, 85};
    if (targetHz == 72) return {71.5, 15, 68};
    // Other rates get limits in proportion: 120 Hz asks for 119.5 fps, a p99 of at most 9 ms and
    // 113.28 fps in the worst window.
    return {targetHz - 0.5, 1080 / targetHz, 0.944 * targetHz};
}

double ratioOrZero(double part, double whole) {
    return whole > 0 ? part / whole : 0;
}

} // namespace

// The parentheses matter: braces would make a list of one element instead of kBinCount zeros.
FrameMeter::FrameMeter(double targetHz) : targetHz_(targetHz), bins_(kBinCount) {}

void FrameMeter::addFrame(double ms, double refreshHz) {
    if (!isFrameInterval(ms)) return;
    // The interval that crosses the limit still belongs to the warm-up, so warmupMs_ can end above
    // 5000.
    if (warmupMs_ < kWarmupMs) {
        warmupMs_ += ms;
        return;
    }
    if (std::ranges::count(observedRatesHz_, refreshHz) == 0) observedRatesHz_.push_back(refreshHz);
    // This latches: a single frame with no reported rate, or one below the target, fails the
    // cadence for the whole run.
    cadenceOk_ = cadenceOk_ && refreshHz > 0 && refreshHz >= targetHz_;

    ++frames_;
    measuredMs_ += ms;
    maxMs_ = std::max(maxMs_, ms);
    sumSqMs_ += ms * ms;
    if (ms > 1000 / targetHz_) ++overBudgetFrames_;
    estimatedMissedSlots_ += missedSlots(ms, targetHz_);
    addToHistogram(ms);
    slideWindow(ms);
}

void FrameMeter::addToHistogram(double ms) {
    // A bin is a tenth of a millisecond: 13.89 ms goes to bin 139 and reads back as 13.9. The last
    // bin stands for 1000 ms, and longer intervals go to the sorted overflow list.
    const double bin = roundHalfUp(ms * kBinsPerMs);
    if (bin < kBinCount) {
        ++bins_[size_t(bin)];
    } else {
        overflowBins_.insert(std::ranges::upper_bound(overflowBins_, bin), bin);
    }
}

void FrameMeter::slideWindow(double ms) {
    // A full ring must give up its oldest entry first, or the write below would land on the head
    // while its old value is still in the sum.
    if (windowCount_ == kWindowCapacity) dropOldestOfWindow();
    window_[(windowHead_ + windowCount_++) % kWindowCapacity] = ms;
    windowSumMs_ += ms;
    // Drops the oldest interval only while the others still span a second, so the window stays as
    // short as it can.
    while (windowCount_ > 1 && windowSumMs_ - window_[windowHead_] >= kWindowMs) {
        dropOldestOfWindow();
    }
    // Until the intervals span a second there is no rate to judge, and the worst stays infinite.
    if (windowSumMs_ >= kWindowMs) {
        worstWindowFps_ = std::min(worstWindowFps_, windowCount_ * 1000.0 / windowSumMs_);
    }
}

void FrameMeter::dropOldestOfWindow() {
    windowSumMs_ -= window_[windowHead_];
    windowHead_ = (windowHead_ + 1) % kWindowCapacity;
    --windowCount_;
}

double FrameMeter::percentile(double p) const {
    // The rank is used up bin by bin; what is left after the last bin is a position, from 1, in
    // the overflow list. With no frames it starts at 0, so the first bin answers 0.
    auto rank = int64_t(std::ceil(double(frames_) * p));
    for (size_t bin = 0; bin < kBinCount; ++bin) {
        rank -= bins_[bin];
        if (rank <= 0) return double(bin) / kBinsPerMs;
    }
    return size_t(rank) <= overflowBins_.size() ? overflowBins_[rank - 1] / kBinsPerMs : NAN;
}

double FrameMeter::fps() const {
    return ratioOrZero(double(frames_) * 1000, measuredMs_);
}

double FrameMeter::missedFraction() const {
    return ratioOrZero(double(estimatedMissedSlots_), double(estimatedMissedSlots_ + frames_));
}

const char* FrameMeter::verdict() const {
    // The verdict is JSON text, so "null" here means undecided, not failed.
    if (measuredMs_ < kVerdictAfterMs) return "null";
    const Cadence required = requiredCadence(targetHz_);
    return formatBool(
        cadenceOk_ && fps() >= required.minFps && percentile(0.99) <= required.maxP99Ms &&
        worstWindowFps_ >= required.minWorstWindowFps && missedFraction() <= kMaxMissedFraction);
}

std::string FrameMeter::intervalJson() const {
    const auto samples = double(frames_);
    const double mean = ratioOrZero(measuredMs_, samples);
    const double variance = ratioOrZero(sumSqMs_, samples) - mean * mean;
    // Rounding can push the variance of nearly equal intervals just below zero, and without the
    // clamp the root would be NaN.
    return JsonObject()
        .add("samples", formatNumber(samples))
        .add("avg", formatNumber(mean))
        .add("p50", formatNumber(percentile(0.5)))
        .add("p95", formatNumber(percentile(0.95)))
        .add("p99", formatNumber(percentile(0.99)))
        .add("max", formatNumber(maxMs_))
        .add("stdDev", formatNumber(std::sqrt(std::max(0.0, variance))))
        .add("overBudgetFraction", formatNumber(ratioOrZero(double(overBudgetFrames_), samples)))
        .text();
}

std::string FrameMeter::toJson() const {
    std::string rates;
    for (const double hz : observedRatesHz_) {
        appendElement(rates, hz > 0 ? formatNumber(hz) : "null");
    }
    const std::string missed = formatNumber(double(estimatedMissedSlots_));

    JsonObject json;
    json.add("targetHz", formatNumber(targetHz_))
        .add("observedRatesHz", "[" + rates + "]")
        .add("warmupMs", formatNumber(warmupMs_))
        .add("measuredMs", formatNumber(measuredMs_))
        .add("frames", formatNumber(double(frames_)))
        .add("fps", formatNumber(fps()))
        .add("intervalMs", intervalJson())
        .add("worstWindowFps", formatNumber(worstWindowFps_))
        .add("estimatedMissedSlots", missed)
        .add("missedFraction", formatNumber(missedFraction()))
        .add("meetsCadence", verdict());
    if (targetHz_ == 90)
        json.add("estimatedMissed90HzSlots", missed).add("meets90HzCadence", verdict());
    return json.text();
}

} // namespace quest
