#pragma once

#include <openxr/openxr.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/PerfGovernor.h"
#include "base/Clock.h"
#include "gallery/FetchedScene.h"
#include "measure/BenchStats.h"
#include "measure/FrameMeter.h"
#include "measure/FrameProfile.h"
#include "measure/FrameTimeline.h"

// The application's records of how fast it runs, and of what it does about that.
namespace quest {

struct TimingState {
    static constexpr size_t kTimelineSeconds = 1800;
    static constexpr size_t kTimelineMarks = 200;

    explicit TimingState(double targetHz) : meter(targetHz) {}

    FrameMeter meter;
    FrameTimeline timeline{kTimelineSeconds, kTimelineMarks};
    std::vector<std::string> earlyMarks; ///< made before there was a display time to put them at
    FrameProfile profile;
    float refreshHz = 0; ///< as the runtime last reported it; 0 for unknown

    /// The next interval says nothing about the program's speed: it spans a pause or a jump.
    bool restart = true;
    XrTime lastSampledTime = 0;
    XrTime lastProfiledTime = 0; ///< 0 while the session isn't focused
    mrd::Clock::time_point lastMeterWrite;
};

struct QualityState {
    static constexpr int kNoFoveation = -1;

    PerfGovernor governor;
    bool changePending = false; ///< the governor's level is not yet the one in effect
    int changes = 0;
    std::array<double, kPerfLevelCount> msAtLevel{};

    float alphaCutoff = 1 / 255.0f;
    float viewportScale = 1;
    uint32_t splatCap = 0; ///< 0 for none
    int foveationLevel = kNoFoveation;
};

enum class BenchPhase {
    Off = 0,
    NextScene = 1,
    Downloading = 2,
    Settling = 3,
    Measuring = 4,
    Done = 5
};

struct BenchState {
    BenchPhase phase = BenchPhase::Off;
    mrd::Clock::time_point phaseStart;
    size_t sceneIndex = 0;
    size_t stepIndex = 0;
    std::unique_ptr<mrd::FetchedScene> scene;
    uint32_t splats = 0; ///< of the step under way; 0 before a scene's first
    double uploadMs = 0;

    BenchStats stats;
    mrd::Clock::time_point lastClockRead;
    std::array<XrFovf, 2> eyeFovs{};

    // The insides of the report's two arrays.
    std::string steps;
    std::string failures;

    void enter(BenchPhase next) {
        phase = next;
        phaseStart = mrd::Clock::now();
    }

    void leaveScene() {
        scene.reset();
        ++sceneIndex;
        enter(BenchPhase::NextScene);
    }
};

} // namespace quest
