#include "platform/linux/HeapTrimmer.h"

#include <malloc.h>

#include "base/Job.h"

namespace quest {

HeapTrimmer::HeapTrimmer() : thread_([this](std::stop_token stop) { run(stop); }) {}

HeapTrimmer::~HeapTrimmer() {
    mrd::stopAndJoin(thread_, mutex_, wake_);
}

void HeapTrimmer::request() {
    {
        const std::lock_guard lock(mutex_);
        wanted_ = true;
    }
    wake_.notify_one();
}

void HeapTrimmer::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return wanted_ || stop.stop_requested(); });
        if (stop.stop_requested()) return;
        wanted_ = false;
        lock.unlock();
        // The C library walks one heap at a time under its lock, so a thread that allocates from
        // that heap meanwhile waits for the walk of that one alone.
        malloc_trim(0);
        lock.lock();
    }
}

} // namespace quest
