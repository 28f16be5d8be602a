#pragma once

#include <thread>

#include "base/Mutex.h"

namespace quest {

/// Gives the heaps' free pages back to the system on a thread of its own, as a walk of them takes
/// milliseconds, and tens of them after many small blocks were freed: a frame can't pay that.
/// Between scenes the heaps hold more and more pages that are free but still touched, as no two
/// scenes leave the same gaps. A request that comes while a walk runs is met by the next walk.
class HeapTrimmer {
public:
    HeapTrimmer();
    ~HeapTrimmer();

    /// Returns at once. Any thread may ask.
    void request();

private:
    void run(std::stop_token stop);

    mrd::Mutex mutex_;
    mrd::ConditionVariable wake_;
    bool wanted_ = false;
    std::jthread thread_; ///< last, so that it starts with the rest in place
};

} // namespace quest
