#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quest {

/// Measures how evenly the display is fed over a whole run, in constant time a frame, and after a
/// minute says whether the program keeps the display's cadence. The first 5 s are warm-up.
class FrameMeter {
public:
    explicit FrameMeter(double targetHz);

    /// One interval between display times, with the rate the runtime reported (0 for none).
    void addFrame(double ms, double refreshHz);

    /// The interval at fraction `p` of those measured, to a tenth of a millisecond.
    double percentile(double p) const;

    std::string intervalJson() const;
    std::string toJson() const;

private:
    static constexpr double kBinsPerMs = 10;
    static constexpr size_t kBinCount = 10001;
    static constexpr uint32_t kWindowCapacity = 256;

    void addToHistogram(double ms);
    void slideWindow(double ms);
    void dropOldestOfWindow();
    double fps() const;
    double missedFraction() const;
    const char* verdict() const;

    double targetHz_;
    std::vector<uint32_t> bins_;
    std::vector<double> overflowBins_; ///< bin numbers beyond the histogram, ascending
    uint64_t frames_ = 0;
    double measuredMs_ = 0;
    double maxMs_ = 0;
    double sumSqMs_ = 0;
    uint64_t overBudgetFrames_ = 0;
    double warmupMs_ = 0;
    uint64_t estimatedMissedSlots_ = 0;

    /// A ring of the fewest newest intervals that span a second.
    std::array<double, kWindowCapacity> window_{};
    uint32_t windowHead_ = 0;
    uint32_t windowCount_ = 0;
    double windowSumMs_ = 0;
    double worstWindowFps_ = std::numeric_limits<double>::infinity();

    bool cadenceOk_ = true;
    std::vector<double> observedRatesHz_;
};

} // namespace quest
