/*
 * Trades picture quality for frame rate. PerfGovernor::update gathers frame intervals into windows
 * of at least 1000 ms and passes each window's share of the expected frames to judgeWindow, which
 * moves the level by at most one step. The free functions turn a level into a foveation level, a
 * splat limit or an image size, and keep no state.
 */
#include "app/PerfGovernor.h"

#include <algorithm>
#include <cmath>

#include "measure/DisplaySlots.h"

namespace quest {
namespace {

constexpr int kWorstLevel = kPerfLevelCount - 1;
constexpr PerfLevel kLevels[kPerfLevelCount] = {
    {0.25f, 1 / 255.0f, 1.0f, 0},
    {0.5f, 2 / 255.0f, 1.0f, 1'000'000},
    {0.65f, 3 / 255.0f, 0.95f, 700'000},
    {0.8f, 4 / 255.0f, 0.9f, 400'000},
};
constexpr int kMaxFoveationLevel = 3;
constexpr double kMaxSplatCap = 4e9;
constexpr double kMinDrawnFraction = 0.6;

constexpr double kWindowMs = 1000;
constexpr double kSlowRatio = 0.99;
constexpr double kFastRatio = 0.995;
constexpr int kSlowWindowsToStepDown = 2;
constexpr int kBaseHold = 12;
constexpr int kHoldGrowth = 4;
constexpr int kMaxHold = 120;
constexpr int kBackOffWindows = 5;

} // namespace

const PerfLevel& perfLevel(int level) {
    return kLevels[std::clamp(level, 0, kWorstLevel)];
}

// Rounds up: the weights 0.25, 0.5, 0.65 and 0.8 give 1, 2, 2 and 3. The slack keeps a product
// that lands just above a whole number from reaching the next level.
int perfFoveationLevel(int level) {
    constexpr float kRoundingSlack = 0.0001f;
    return int(std::ceil(kMaxFoveationLevel * perfLevel(level).foveationWeight - kRoundingSlack));
}

uint32_t splatCapOf(const PerfLevel& level, float capScale) {
    return uint32_t(std::min(double(capScale) * level.splatBudget, kMaxSplatCap));
}

// Of 1,000,000 splats under a cap of 400,000, 600,000 are drawn; 500,000 under a cap of 700,000
// need no limit, so the result is 0.
uint32_t splatLimit(uint32_t sceneSplats, uint32_t splatCap) {
    const uint32_t limit = std::max(splatCap, uint32_t(sceneSplats * kMinDrawnFraction));
    return splatCap != 0 && limit < sceneSplats ? limit : 0;
}

uint32_t scaledExtent(uint32_t size, float scale) {
    if (!(scale > 0 && scale < 1)) return size;
    return 2 * std::max(uint32_t(std::lround(float(size) * scale / 2)), 1u);
}

PerfGovernor::PerfGovernor(int level) : level_(std::clamp(level, 0, kWorstLevel)) {
    hold_.fill(kBaseHold);
}

// The level and the holds outlast this, but a recent step up is no longer on trial.
void PerfGovernor::reset() {
    msSum_ = 0;
    frames_ = slowStreak_ = fastStreak_ = backOff_ = 0;
}

bool PerfGovernor::update(double frameMs, double refreshHz) {
    if (refreshHz != refreshHz_) {
        refreshHz_ = refreshHz;
        reset();
        hold_.fill(kBaseHold);
    }
    if (!(refreshHz > 0) || !isFrameInterval(frameMs)) return false;

    msSum_ += frameMs;
    ++frames_;
    if (msSum_ < kWindowMs) return false;

    // 89 frames in 1000 ms at 90 Hz give 0.989, a slow window.
    const double onTimeRatio = frames_ * 1000.0 / (msSum_ * refreshHz);
    msSum_ = 0;
    frames_ = 0;
    return judgeWindow(onTimeRatio);
}

bool PerfGovernor::judgeWindow(double onTimeRatio) {
    // A ratio between the two thresholds ends both streaks.
    slowStreak_ = onTimeRatio < kSlowRatio ? slowStreak_ + 1 : 0;
    fastStreak_ = onTimeRatio >= kFastRatio ? fastStreak_ + 1 : 0;

    if (slowStreak_ >= kSlowWindowsToStepDown && level_ < kWorstLevel) {
        ++level_;
        // Falling back while the step up is on trial makes the next try wait longer: 12 fast
        // windows, then 48, then 120.
        if (backOff_ > 0) hold_[level_] = std::min(kHoldGrowth * hold_[level_], kMaxHold);
        reset();
        return true;
    }
    if (level_ > 0 && fastStreak_ >= hold_[level_]) {
        --level_;
        reset();
        // Set after reset, which clears it.
        backOff_ = kBackOffWindows;
        return true;
    }
    // The step up has lasted, so the level it left gets its normal hold back.
    if (backOff_ > 0 && --backOff_ == 0 && level_ < kWorstLevel) hold_[level_ + 1] = kBaseHold;
    return false;
}

} // namespace quest
