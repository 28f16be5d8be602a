#include "headset/Probe.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "headset/Runtime.h"

namespace headset {
namespace {

// Short naps see short stalls, and a thousand wake-ups a second cost next to nothing.
constexpr XrDuration kNap = 1'000'000;
// A wake-up this much later than asked is a stall. An idle machine wakes a sleeper within a tenth
// of a millisecond, on both platforms; a stall shorter than this can't make a frame late, as the
// honest viewer ends its frames well ahead of the latch.
constexpr XrDuration kLateWake = 2'000'000;
// A busy machine also shares its processors out, which slows the software GPU that draws the
// frames without any thread waiting long to wake. So after each nap the probe does a little fixed
// work, some tens of microseconds, and a share of a processor of less than this is a stall too.
constexpr int kWorkSteps = 20'000;
constexpr double kSlowerThanBest = 2.0;
// Frames are judged within a few periods of their start, so older stalls are never asked about.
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
        if (worked <= awake) continue;
        best = std::min(best, worked - awake);
        if (awake - asleep - kNap <= kLateWake &&
            double(worked - awake) <= kSlowerThanBest * double(best)) {
            continue;
        }
        const std::scoped_lock lock(mutex_);
        stalls_.push_back({asleep + kNap, worked});
        while (stalls_.front().to < worked - kKept) {
            stalls_.pop_front();
        }
    }
}

bool Probe::stalledWithin(XrDuration from, XrDuration to) const {
    const std::scoped_lock lock(mutex_);
    for (const Stall& stall : stalls_) {
        if (stall.from <= to && stall.to >= from) return true;
    }
    return false;
}

} // namespace headset
