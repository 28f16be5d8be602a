#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace quest {

/// Splits every frame into named steps: which of them made a frame late, and what a frame costs on
/// average. Times are milliseconds on any steady clock. The per-frame calls don't allocate.
class FrameProfile {
public:
    enum Step {
        Begin,
        Update,
        Capture,
        Coverage,
        Render,
        Card,
        End,
        Input,
        Loads,
        Wait,
        StepCount
    };

    static const char* stepName(Step step);

    /// Books the time since the previous mark on `step`.
    void mark(Step step, double nowMs);

    /// Closes the frame once the wait for the next has returned. `frameMs` is its display interval,
    /// 0 when unknown. True, at most once a second, when it was slow and should be reported.
    bool endFrame(double nowMs, double frameMs, double periodMs);

    /// The GPU time of a finished frame; a negative one is ignored.
    void addGpuMs(double ms);

    /// All steps of the last closed frame but its wait.
    double lastWorkMs() const;

    std::string slowFrameText() const;
    std::string toJson() const;

private:
    struct Tally {
        double totalMs = 0;
        double maxMs = 0;

        void add(double ms);
        std::string members(uint64_t samples) const;
    };

    std::string workBreakdown() const;

    bool started_ = false;
    double lastMarkMs_ = 0;
    std::array<double, StepCount> stepMs_{};
    std::array<double, StepCount> lastStepMs_{};
    std::array<Tally, StepCount> steps_{};
    Tally work_;
    double lastFrameMs_ = 0;
    double lastPeriodMs_ = 0;
    uint64_t frames_ = 0;
    uint64_t slowFrames_ = 0;
    double lastSlowReportMs_ = -std::numeric_limits<double>::infinity();
    Tally gpu_;
    double gpuLastMs_ = 0;
    uint64_t gpuFrames_ = 0;
};

} // namespace quest
