/*
 * Checks that parallel loops cover their range, and that a job passes on failures and can be
 * stopped early.
 */
#include <gmock/gmock.h>

#include <future>

#include "base/Job.h"
#include "base/Parallel.h"

namespace mrd {
namespace {

TEST(ParallelFor, VisitsEveryItemOnce) {
    for (const size_t count : {0, 1, 64, 1001}) {
        std::vector<int> visits(count);
        parallelFor(count, 64, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                // No lock is needed, as the ranges given to the threads must not overlap; an
                // overlap would show as a count of 2.
                ++visits[i];
            }
        });
        EXPECT_THAT(visits, testing::Each(1));
    }
}

TEST(Job, RunningOutOfMemoryOnAnyThreadFailsTheJob) {
    const Job job([] {
        parallelFor(100, 1, [](size_t begin, size_t) {
            if (begin == 50) throw std::bad_alloc();
        });
    });
    while (!job.done()) {
        std::this_thread::yield();
    }
    EXPECT_EQ(job.failure(), "out of memory");
}

// Quitting destroys the jobs under way, and must not wait for all their work.
TEST(Job, AsksItsWorkToStopWhenDestroyed) {
    bool stopped = false;
    {
        const Job job([&](std::stop_token stop) {
            std::promise<void> asked;
            const std::stop_callback wake(stop, [&] { asked.set_value(); });
            // The work waits for the stop request and nothing else, so a destructor that only
            // waited for it would hang here.
            asked.get_future().wait();
            stopped = stop.stop_requested();
        });
    }
    // Reading the flag here relies on the destructor returning only after the work has ended.
    EXPECT_TRUE(stopped);
}

} // namespace
} // namespace mrd
