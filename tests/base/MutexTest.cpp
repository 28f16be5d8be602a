#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "base/Mutex.h"
#include "support/Handles.h"

namespace mrd {
namespace {

// A static lock is destroyed at exit while threads that are left running, and other statics'
// destructors, may still take it: it must go on excluding them as it did before.
TEST(Mutex, StillExcludesOnceItsStaticHasBeenDestroyed) {
    alignas(Mutex) std::byte storage[sizeof(Mutex)];
    Mutex* const lock = std::construct_at(reinterpret_cast<Mutex*>(storage));
    std::destroy_at(lock);
    ASSERT_TRUE(lock->try_lock());
    EXPECT_FALSE(lock->try_lock());
    lock->unlock();
    EXPECT_TRUE(lock->try_lock());
    lock->unlock();
}

// Long-lived locks that meet contention late must not add to what the process holds, or a soak
// can't tell them from a leak. Four threads fight over each lock in turn, and all the locks stay
// alive while the handles are counted. The threads start before the first count and end after the
// second: MinGW's thread library takes an Event for a lock of its own the first time two threads
// end at once, which is no lock of ours.
TEST(Mutex, HoldsNoHandleHoweverOftenItIsContended) {
    constexpr int kLocks = 16, kThreads = 4, kRounds = 5000;
    std::array<Mutex, kLocks> locks;
    std::array<int, kLocks> counts{};
    // Atomics, not a std::latch, whose own lock would take a handle.
    std::atomic<int> contended = 0, done = 0;
    std::atomic<bool> counted = false, go = false;
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&] {
            while (!go) {
                std::this_thread::yield();
            }
            for (int lock = 0; lock < kLocks; ++lock) {
                for (int round = 0; round < kRounds; ++round) {
                    if (!locks[lock].try_lock()) {
                        ++contended;
                        locks[lock].lock();
                    }
                    ++counts[lock];
                    locks[lock].unlock();
                }
            }
            ++done;
            while (!counted) {
                std::this_thread::yield();
            }
        });
    }
    const int before = test::openHandles();
    // However the threads are scheduled, the first of them meets a held lock.
    locks[0].lock();
    go = true;
    while (contended == 0) {
        std::this_thread::yield();
    }
    locks[0].unlock();
    while (done < kThreads) {
        std::this_thread::yield();
    }
    EXPECT_EQ(test::openHandles(), before);
    counted = true;
    threads.clear();
    EXPECT_GT(contended, 0);
    EXPECT_THAT(counts, testing::Each(kThreads * kRounds));
}

TEST(ConditionVariable, WakesWhenNotifiedOrOnceThePatienceHasPassed) {
    Mutex mutex;
    ConditionVariable changed;
    bool ready = false;
    std::unique_lock lock(mutex);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(30), [&] { return ready; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

    const std::jthread notifier([&] {
        const std::lock_guard notifying(mutex);
        ready = true;
        changed.notify_all();
    });
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::hours(1), [&] { return ready; }));
    changed.wait(lock, [&] { return ready; });
}

} // namespace
} // namespace mrd
