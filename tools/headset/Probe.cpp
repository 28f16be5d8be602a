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
    // Each nap is measured from the end of the work before, so that no moment goes unwatched.
    for (XrDuration asleep = runtime().clockNanoseconds(); !stopping_;) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(kNap));
        const uint64_t pauses = runtime().pauseChanges();
        const XrDuration awake = runtime().clockNanoseconds();
        work();
        const XrDuration worked = runtime().clockNanoseconds();
        // A pause of the driver's stops the clock, so time within one shows as none. The nap
        // still shows how late the wake-up came, whether or not a pause began or ended in it: a
        // stall can hold the probe up until the application's thread has gone on into a pause.
        // The work is judged only where the clock ran throughout it.
        XrDuration lost = std::max<XrDuration>(awake - asleep - kNap, 0);
        if (runtime().pauseChanges() == pauses && worked > awake) {
            best = std::min(best, worked - awake);
            lost += worked - awake - best;
        }
        const std::scoped_lock lock(mutex_);
        seenTo_ = worked;
        if (waiting_ > 0) measured_.notify_all();
        if (lost > kNoise) {
            losses_.push_back({asleep, worked, lost});
            while (losses_.front().to < worked - kKept) {
                losses_.pop_front();
            }
        }
        asleep = worked;
    }
    const std::scoped_lock lock(mutex_);
    seenTo_ = std::numeric_limits<XrDuration>::max();
    measured_.notify_all();
}

XrDuration Probe::lostWithin(XrDuration from, XrDuration to) const {
    std::unique_lock lock(mutex_);
    ++waiting_;
    measured_.wait(lock, [&] { return seenTo_ >= to; });
    --waiting_;
    XrDuration lost = 0;
    for (const Loss& loss : losses_) {
        if (loss.from <= to && loss.to >= from) lost += loss.lost;
    }
    return lost;
}

} // namespace headset
