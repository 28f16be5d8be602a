#pragma once

#include <cstdint>
#include <ctime>

namespace headset {

/// The processor time that a thread spends outside the runtime's calls. Reading it is a system
/// call, so it stands still until it is first asked for.
class ApplicationClock {
public:
    void enterRuntime() {
        if (running_) nanoseconds_ += threadNanoseconds() - left_;
    }
    void leaveRuntime() {
        if (running_) left_ = threadNanoseconds();
    }

    /// From inside a call.
    int64_t read() {
        running_ = true;
        return nanoseconds_;
    }

private:
    static int64_t threadNanoseconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * int64_t(1'000'000'000) + now.tv_nsec;
    }

    bool running_ = false;
    int64_t left_ = 0;
    int64_t nanoseconds_ = 0;
};

} // namespace headset
