#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quest {

/// The GPU's time for one frame and for the splat renderer's passes; negative where unknown.
struct GpuTimes {
    double totalMs = -1;
    double projectMs = -1;
    double sortMs = -1;
    double drawMs = -1;
};

/// Every sample of one bench measurement. Samples that make no sense are dropped.
class BenchStats {
public:
    /// A frame counts only with a known refresh rate.
    void addFrame(double ms, double refreshHz, double workMs);
    void addGpuTimes(const GpuTimes& times);

    /// The clock also turns the GPU times that follow into cycles.
    void addGpuClock(double mhz);

    size_t frames() const { return intervalMs_.size(); }
    double fps() const;
    double missedFraction() const;

    /// Both -1 without samples.
    double meanGpuMs() const;
    double meanGpuClock() const;

    std::string toJson() const;

private:
    std::string gpuTimesJson() const;

    std::vector<double> intervalMs_;
    std::vector<double> workMs_;
    std::vector<double> gpuTotalMs_;
    std::vector<double> gpuProjectMs_;
    std::vector<double> gpuSortMs_;
    std::vector<double> gpuDrawMs_;
    std::vector<double> gpuMHz_;
    std::vector<double> gpuMcyclesTotal_;
    std::vector<double> gpuMcyclesDraw_;
    double totalMs_ = 0;
    uint64_t missedSlots_ = 0;
};

} // namespace quest
