/*
 * Builds the mutex and condition variable straight on pthread objects kept in each object's own
 * state, so no call here sets one up or tears it down. A wait hands pthread both the condition's
 * state and that of the mutex in the caller's lock; pthread lets the mutex go while the thread
 * sleeps and takes it again before returning.
 */
#include "base/Mutex.h"

#include <pthread.h>

#include <cassert>
#include <cerrno>
#include <ctime>

#include "base/MutexState.h"

namespace mrd {

// glibc's static initialisers are all zeros, which is what the zeroed state holds.

void Mutex::lock() noexcept {
    [[maybe_unused]] const int failure = pthread_mutex_lock(nativeState<pthread_mutex_t>(state_));
    assert(failure == 0);
}

bool Mutex::try_lock() noexcept {
    return pthread_mutex_trylock(nativeState<pthread_mutex_t>(state_)) == 0;
}

void Mutex::unlock() noexcept {
    pthread_mutex_unlock(nativeState<pthread_mutex_t>(state_));
}

void ConditionVariable::notify_one() noexcept {
    pthread_cond_signal(nativeState<pthread_cond_t>(state_));
}

void ConditionVariable::notify_all() noexcept {
    pthread_cond_broadcast(nativeState<pthread_cond_t>(state_));
}

void ConditionVariable::wait(std::unique_lock<Mutex>& lock) noexcept {
    assert(lock.owns_lock());
    pthread_cond_wait(nativeState<pthread_cond_t>(state_),
                      nativeState<pthread_mutex_t>(lock.mutex()->state_));
}

// False means that the deadline passed. True may also be a spurious wake-up, so the caller must
// test its condition again.
bool ConditionVariable::waitUntil(std::unique_lock<Mutex>& lock,
                                  Clock::time_point deadline) noexcept {
    assert(lock.owns_lock());
    // steady_clock is CLOCK_MONOTONIC on Linux.
    const auto sinceStart = deadline.time_since_epoch();
    // Rounding down keeps tv_nsec from going negative: -0.25 s becomes -1 s and 750,000,000 ns.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceStart);
    const timespec until{.tv_sec = time_t(seconds.count()),
                         .tv_nsec = long(std::chrono::nanoseconds(sinceStart - seconds).count())};
    return pthread_cond_clockwait(nativeState<pthread_cond_t>(state_),
                                  nativeState<pthread_mutex_t>(lock.mutex()->state_),
                                  CLOCK_MONOTONIC, &until) != ETIMEDOUT;
}

} // namespace mrd
