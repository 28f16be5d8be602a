#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace quest {

/// The recent frame rate second by second, with event marks on the same axis: when the display
/// stuttered, and what happened just before. Times are display times in nanoseconds. The oldest
/// entries make way when a capacity is reached.
class FrameTimeline {
public:
    FrameTimeline(size_t secondsCapacity, size_t marksCapacity);

    /// A frame from before the newest second is ignored.
    void addFrame(int64_t timeNs, double intervalMs, double refreshHz);
    void addMark(int64_t timeNs, std::string text);

    /// The two arguments are one moment, on the display's clock and on the wall clock.
    std::string toJson(int64_t nowNs, int64_t nowUnixMs) const;

private:
    struct Bucket {
        int64_t second = 0;
        uint32_t frames = 0;
        uint32_t missed = 0;
        float worstMs = 0;
    };

    struct Mark {
        int64_t timeNs = 0;
        std::string text;
    };

    int64_t secondOf(int64_t timeNs) const;
    int64_t firstSecond() const;

    size_t secondsCapacity_;
    size_t marksCapacity_;
    std::optional<int64_t> startNs_; ///< fixed by the first frame or mark
    std::deque<Bucket> seconds_;
    std::deque<Mark> marks_;
    size_t droppedSeconds_ = 0;
    size_t droppedMarks_ = 0;
};

} // namespace quest
