#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>

#include "base/Mutex.h"
#include "headset/OpenXr.h"

namespace headset {

/// The machine's own stalls, as a thread of the headset's that naps and does a little fixed work
/// sees them: in wake-ups that come late, and in work that gets too small a share of a processor.
/// A frame of the application's that is late while this thread was held up too is the busy
/// machine's doing; one that is late while it ran freely is the application's.
/// It never looks at the application's threads, whose waits may be of the application's making.
class Probe {
public:
    Probe();
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    /// Whether a stall began or lasted between the two moments of the headset's clock.
    bool stalledWithin(XrDuration from, XrDuration to) const;

private:
    struct Stall {
        XrDuration from, to;
    };

    void run();

    mutable mrd::Mutex mutex_;
    std::deque<Stall> stalls_; ///< the recent ones, oldest first
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace headset
