#include "base/Mutex.h"

#include <pthread.h>

#include <cassert>
#include <cerrno>
#include <ctime>
#include <new>

namespace mrd {
namespace {

// glibc's static initialisers are all zeros, which is what the zeroed state holds.
template <class Native, class State>
Native* native(State& state) {
    static_assert(sizeof(Native) <= sizeof(State) && alignof(Native) <= 8); // as the state is
    return std::launder(reinterpret_cast<Native*>(&state));
}

} // namespace

Mutex::~Mutex() {
    pthread_mutex_destroy(native<pthread_mutex_t>(state_));
}

void Mutex::lock() noexcept {
    [[maybe_unused]] const int failure = pthread_mutex_lock(native<pthread_mutex_t>(state_));
    assert(failure == 0);
}

bool Mutex::try_lock() noexcept {
    return pthread_mutex_trylock(native<pthread_mutex_t>(state_)) == 0;
}

void Mutex::unlock() noexcept {
    pthread_mutex_unlock(native<pthread_mutex_t>(state_));
}

ConditionVariable::~ConditionVariable() {
    pthread_cond_destroy(native<pthread_cond_t>(state_));
}

void ConditionVariable::notify_one() noexcept {
    pthread_cond_signal(native<pthread_cond_t>(state_));
}

void ConditionVariable::notify_all() noexcept {
    pthread_cond_broadcast(native<pthread_cond_t>(state_));
}

void ConditionVariable::wait(std::unique_lock<Mutex>& lock) noexcept {
    assert(lock.owns_lock());
    pthread_cond_wait(native<pthread_cond_t>(state_),
                      native<pthread_mutex_t>(lock.mutex()->state_));
}

bool ConditionVariable::waitUntil(std::unique_lock<Mutex>& lock,
                                  Clock::time_point deadline) noexcept {
    assert(lock.owns_lock());
    // steady_clock is CLOCK_MONOTONIC on Linux.
    const auto sinceStart = deadline.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceStart);
    const timespec until{.tv_sec = time_t(seconds.count()),
                         .tv_nsec = long(std::chrono::nanoseconds(sinceStart - seconds).count())};
    return pthread_cond_clockwait(native<pthread_cond_t>(state_),
                                  native<pthread_mutex_t>(lock.mutex()->state_), CLOCK_MONOTONIC,
                                  &until) != ETIMEDOUT;
}

} // namespace mrd
