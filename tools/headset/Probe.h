#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>

#include "base/Mutex.h"
#include "headset/OpenXr.h"

namespace headset {

/// The machine's own stalls, as a thread of the headset's that naps and does a little fixed work
/// sees them: the time that the machine took from it, in wake-ups that came late and in work that
/// was held up. A frame of the application's that is late by no more than
/// the machine took from this thread meanwhile may be the busy machine's doing; one that is later
/// is the application's. It never looks at the application's threads, whose waits may be of the
/// application's own making.
class Probe {
public:
    Probe();
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    /// The time that the machine took from the probe between two moments of the headset's clock.
    /// A stall is known only once the probe wakes from it, which can be after the application's
    /// threads did, so this first waits until the probe has seen past `to`.
    XrDuration lostWithin(XrDuration from, XrDuration to) const;

private:
    struct Loss {
        XrDuration from, to, lost;
    };

    void run();

    mutable mrd::Mutex mutex_;
    mutable mrd::ConditionVariable measured_;
    std::deque<Loss> losses_; ///< the recent naps that lost time, oldest first
    XrDuration seenTo_ = 0;   ///< the clock when the probe last woke and did its work
    mutable int waiting_ = 0; ///< callers waiting for the probe to see further
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace headset
