/*
 * Sorts frames into buckets of one second, counted from the first frame or mark, and keeps a
 * bounded list of marks beside them. Both lists drop their oldest entries when full and count the
 * losses. toJson shifts everything so that the earliest second still kept becomes 0, and gives
 * that origin's wall-clock time.
 */
#include "measure/FrameTimeline.h"

#include <algorithm>
#include <utility>

#include "base/Text.h"
#include "measure/DisplaySlots.h"
#include "measure/JsonText.h"

namespace quest {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerMs = 1'000'000;

template <class Entry>
void pushBounded(std::deque<Entry>& entries, Entry entry, size_t capacity, size_t& dropped) {
    // With a capacity of 0 this would pop from an empty deque, so the constructor raises both
    // capacities to at least 1.
    if (entries.size() == capacity) {
        entries.pop_front();
        ++dropped;
    }
    entries.push_back(std::move(entry));
}

} // namespace

FrameTimeline::FrameTimeline(size_t secondsCapacity, size_t marksCapacity)
    : secondsCapacity_(std::max<size_t>(secondsCapacity, 1)),
      marksCapacity_(std::max<size_t>(marksCapacity, 1)) {}

void FrameTimeline::addFrame(int64_t timeNs, double intervalMs, double refreshHz) {
    if (!startNs_) startNs_ = timeNs;
    const int64_t second = secondOf(timeNs);
    // Only a later second opens a bucket, so buckets stay in ascending order, and a second without
    // frames has none.
    if (seconds_.empty() || second > seconds_.back().second) {
        pushBounded(seconds_, Bucket{.second = second}, secondsCapacity_, droppedSeconds_);
    }
    Bucket& bucket = seconds_.back();
    if (second < bucket.second) return;
    ++bucket.frames;
    bucket.missed += missedSlots(intervalMs, refreshOrFallback(refreshHz));
    bucket.worstMs = std::max(bucket.worstMs, float(intervalMs));
}

void FrameTimeline::addMark(int64_t timeNs, std::string text) {
    if (!startNs_) startNs_ = timeNs;
    pushBounded(marks_, Mark{timeNs, std::move(text)}, marksCapacity_, droppedMarks_);
}

// Rounded down, also for times before the start.
int64_t FrameTimeline::secondOf(int64_t timeNs) const {
    const int64_t elapsed = timeNs - startNs_.value_or(0);
    // Division truncates toward zero, so a negative remainder takes one more off: -0.5 s gives 0 -
    // 1 = -1, while exactly -1 s stays -1.
    return elapsed / kNsPerSecond - (elapsed % kNsPerSecond < 0);
}

int64_t FrameTimeline::firstSecond() const {
    if (seconds_.empty() && marks_.empty()) return 0;
    int64_t first = seconds_.empty() ? INT64_MAX : seconds_.front().second;
    // Marks may arrive out of order and from before the oldest bucket, so each one is looked at.
    for (const Mark& mark : marks_) {
        first = std::min(first, secondOf(mark.timeNs));
    }
    return first;
}

std::string FrameTimeline::toJson(int64_t nowNs, int64_t nowUnixMs) const {
    const int64_t first = firstSecond();
    const int64_t originNs = startNs_.value_or(0) + first * kNsPerSecond;
    // Steps back from now by the time since the origin: with the origin at 8 s and now at 20 s, it
    // is 12000 ms before nowUnixMs.
    const int64_t originUnixMs = nowUnixMs - (nowNs - originNs) / kNsPerMs;

    std::string rows;
    for (const Bucket& bucket : seconds_) {
        appendElement(rows, mrd::format("[%lld,%u,%u,%.1f]", (long long)(bucket.second - first),
                                        bucket.frames, bucket.missed, bucket.worstMs));
    }
    std::string marks;
    for (const Mark& mark : marks_) {
        appendElement(marks, mrd::format("[%.1f,%s]", double(mark.timeNs - originNs) / kNsPerSecond,
                                         jsonQuote(mark.text).c_str()));
    }
    return JsonObject()
        .add("secondMs", "1000")
        .add("startUnixMs", startNs_ ? std::to_string(originUnixMs) : "null")
        .add("columns", R"(["t","frames","missed","worstMs"])")
        .add("seconds", "[" + rows + "]")
        .add("marks", "[" + marks + "]")
        .add("droppedSeconds", std::to_string(droppedSeconds_))
        .add("droppedMarks", std::to_string(droppedMarks_))
        .text();
}

} // namespace quest
