#pragma once

#include <array>
#include <cstdint>

namespace quest {

inline constexpr int kPerfLevelCount = 4;

/// What one quality level gives up for speed; level 0 is the best.
struct PerfLevel {
    float foveationWeight;
    float alphaCutoff;
    float renderScale;
    uint32_t splatBudget; ///< 0 for no cap
};

/// Levels out of range are clamped.
const PerfLevel& perfLevel(int level);
int perfFoveationLevel(int level);

/// The splat cap of a level; 0 for none.
uint32_t splatCapOf(const PerfLevel& level, float capScale);

/// How many of a scene's splats to draw under a cap, which never hides more than 40%; 0 for all.
uint32_t splatLimit(uint32_t sceneSplats, uint32_t splatCap);

/// A size under a render scale: even, so that the region stays centred, and at least 2.
uint32_t scaledExtent(uint32_t size, float scale);

/// Chooses the quality level from the frame intervals, judged in windows of a second. It steps down
/// quickly and up slowly, and slower still to a level that has just proved too dear.
class PerfGovernor {
public:
    explicit PerfGovernor(int level = 0);

    int level() const { return level_; }

    /// Forgets the running window and the streaks, as after a pause.
    void reset();

    /// True when the level changed. Without a refresh rate it never does.
    bool update(double frameMs, double refreshHz);

private:
    bool judgeWindow(double onTimeRatio);

    int level_;
    double msSum_ = 0;
    int frames_ = 0;
    int slowStreak_ = 0;
    int fastStreak_ = 0;
    double refreshHz_ = 0;
    std::array<int, kPerfLevelCount> hold_; ///< fast windows it takes to leave each level
    int backOff_ = 0;                       ///< windows until the last step up counts as a success
};

} // namespace quest
