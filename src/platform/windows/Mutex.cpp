#include "base/Mutex.h"

#include <windows.h>

#include <algorithm>
#include <cassert>

#include "base/MutexState.h"

namespace mrd {

// A slim lock and its condition variable are a pointer each, zero when unlocked and idle, and hold
// no handle: contention waits on the process's keyed event.

void Mutex::lock() noexcept {
    AcquireSRWLockExclusive(nativeState<SRWLOCK>(state_));
}

bool Mutex::try_lock() noexcept {
    return TryAcquireSRWLockExclusive(nativeState<SRWLOCK>(state_)) != 0;
}

void Mutex::unlock() noexcept {
    ReleaseSRWLockExclusive(nativeState<SRWLOCK>(state_));
}

void ConditionVariable::notify_one() noexcept {
    WakeConditionVariable(nativeState<CONDITION_VARIABLE>(state_));
}

void ConditionVariable::notify_all() noexcept {
    WakeAllConditionVariable(nativeState<CONDITION_VARIABLE>(state_));
}

void ConditionVariable::wait(std::unique_lock<Mutex>& lock) noexcept {
    assert(lock.owns_lock());
    SleepConditionVariableSRW(nativeState<CONDITION_VARIABLE>(state_),
                              nativeState<SRWLOCK>(lock.mutex()->state_), INFINITE, 0);
}

bool ConditionVariable::waitUntil(std::unique_lock<Mutex>& lock,
                                  Clock::time_point deadline) noexcept {
    assert(lock.owns_lock());
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return false;
    }
    // Whole milliseconds, rounded up, and short of INFINITE.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    const DWORD timeout = DWORD(std::min<long long>(milliseconds, INFINITE - 1));
    SleepConditionVariableSRW(nativeState<CONDITION_VARIABLE>(state_),
                              nativeState<SRWLOCK>(lock.mutex()->state_), timeout, 0);
    return Clock::now() < deadline;
}

} // namespace mrd
