#include "headset/Probe.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "headset/Runtime.h"

namespace headset {
namespace {

// Short naps see short stalls, and a thousand wake-ups a second cost next to nothing.
constexpr XrDuration kNap = 1'000'000;
// A busy machine also takes a processor from a thread that is running. So after each nap the
// probe does a little fixed work, some tens of microseconds, and whatever that takes beyond its
// best was taken from it too. A slower share of a processor, as beside a busy sibling of the same
// core, is not time taken: the application's threads have it too, and it only slows them a little.
constexpr int kWorkSteps = 20'000;
// Below this a nap lost nothing worth keeping: an idle machine wakes a sleeper within a tenth of a
// millisecond, on both platforms.
constexpr XrDuration kNoise = 200'000;
// Frames are judged within a few periods of their start, so older losses are never asked about.
constexpr XrDuration kKept = 2'000'000'000;

/// Work that the compiler can't leave out.
void work() {
    static volatile uint32_t sink = 0;
    uint32_t state = sink;
    for (int step = 0; step < kWorkSteps; ++step) {
        state = state * 1664525u + 1013904223u;
    }
    sink = state;
}

} // namespace

Probe::Probe() : thread_([this] { run(); }) {}

Probe::~Probe() {
    stopping_ = true;
    thread_.join();
}

void Probe::run() {
    XrDuration best = std::numeric_limits<XrDuration>::max();
    while (!stopping_) {
        const XrDuration asleep = runtime().clockNanoseconds();
        std::this_thread::sleep_for(std::chrono::nanoseconds(kNap));
        const XrDuration awake = runtime().clockNanoseconds();
        work();
        const XrDuration worked = runtime().clockNanoseconds();
        // A pause of the driver's stops the clock, and so shows as no time at all.
        if (worked <= awake || awake < asleep + kNap) continue;
        best = std::min(best, worked - awake);
        const XrDuration lost = (awake - asleep - kNap) + (worked - awake - best);
        if (lost <= kNoise) continue;
        const std::scoped_lock lock(mutex_);
        losses_.push_back({asleep, worked, lost});
        while (losses_.front().to < worked - kKept) {
            losses_.pop_front();
        }
    }
}

XrDuration Probe::lostWithin(XrDuration from, XrDuration to) const {
    const std::scoped_lock lock(mutex_);
    XrDuration lost = 0;
    for (const Loss& loss : losses_) {
        if (loss.from <= to && loss.to >= from) lost += loss.lost;
    }
    return lost;
}

} // namespace headset
