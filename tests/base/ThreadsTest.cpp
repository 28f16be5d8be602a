#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/Job.h"
#include "base/Parallel.h"

namespace mrd {
namespace {

// Runs parallelFor over `count` items and says whether it visited each of them once.
bool visitsEachOnce(size_t count, size_t grain) {
    std::vector<std::atomic<int>> visits(count);
    parallelFor(count, grain, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            ++visits[i];
        }
    });
    return std::ranges::all_of(visits, [](const std::atomic<int>& v) { return v == 1; });
}

TEST(ParallelFor, VisitsEveryItemOnce) {
    for (const size_t count : {0, 1, 64, 1001}) {
        EXPECT_TRUE(visitsEachOnce(count, 64)) << count;
    }
}

// A body may call parallelFor again, and so may other threads at the same time: a call that finds
// every helper busy does its work itself.
TEST(ParallelFor, VisitsEveryItemOnceWhenCallsNestOrOverlap) {
    constexpr size_t kOuter = 16, kInner = 1000, kRounds = 50;
    std::atomic<bool> nestedOk = true;
    parallelFor(kOuter, 1, [&](size_t, size_t) {
        if (!visitsEachOnce(kInner, 10)) nestedOk = false;
    });
    EXPECT_TRUE(nestedOk);

    std::atomic<int> overlappingOk = 0;
    const auto caller = [&] {
        for (size_t round = 0; round < kRounds; ++round) {
            if (!visitsEachOnce(kInner, 1 + round % 3)) return;
        }
        ++overlappingOk;
    };
    std::thread first(caller), second(caller);
    first.join();
    second.join();
    EXPECT_EQ(overlappingOk, 2);
}

TEST(ParallelFor, RethrowsWhatABodyThrewAndStaysUsable) {
    for (int round = 0; round < 20; ++round) {
        try {
            parallelFor(100, 1, [](size_t begin, size_t) {
                if (begin % 40 == 10) throw std::runtime_error("range " + std::to_string(begin));
            });
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(std::string(error.what()),
                        testing::AnyOf("range 10", "range 50", "range 90"));
        }
        ASSERT_TRUE(visitsEachOnce(1000, 10));
    }
}

// Whatever a static object's destructor does may divide its work, also after main has returned.
TEST(ParallelForDeathTest, WorksDuringStaticDestruction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own, with helpers of its own
    EXPECT_EXIT(
        {
            struct AtExit {
                ~AtExit() { std::fputs(visitsEachOnce(1000, 10) ? "all" : "missed", stderr); }
            };
            // Made before the helpers, so destroyed after whatever of theirs is destroyed.
            static const AtExit atExit;
            ASSERT_TRUE(visitsEachOnce(1000, 10));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^all$");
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
            asked.get_future().wait();
            stopped = stop.stop_requested();
        });
    }
    EXPECT_TRUE(stopped);
}

} // namespace
} // namespace mrd
