#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <type_traits>

namespace mrd {

/// A mutex, as std::mutex, that holds nothing of the system's while it lives, however often it is
/// contended. MinGW's std::mutex takes an Event handle at its first contention and keeps it, so a
/// long-lived one first contended late adds a handle to a process that has long found its shape,
/// and under Wine each of those is a call to its server. The program's locks are these; for the
/// same reason it waits on no std::latch, semaphore or atomic, whose shared locks do the same.
/// Each platform supplies the three calls. The state is zeroed, the unlocked state of both
/// platforms' locks, so a static mutex needs no constructor to run before it is used, and it has
/// no destructor, so that it still excludes once the statics are being destroyed: a thread that is
/// left running, or another static's destructor, may lock it then.
class Mutex {
public:
    constexpr Mutex() noexcept = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() noexcept;
    bool try_lock() noexcept;
    void unlock() noexcept;

private:
    friend class ConditionVariable;
    alignas(8) std::byte state_[40]{};
};

static_assert(std::is_trivially_destructible_v<Mutex>);

/// A condition variable for mrd::Mutex, as std::condition_variable is for std::mutex, and like it
/// free to wake without a notification: every wait that takes a condition checks it in a loop. It
/// has no destructor either, for the same reason.
class ConditionVariable {
public:
    using Clock = std::chrono::steady_clock;

    constexpr ConditionVariable() noexcept = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    void notify_one() noexcept;
    void notify_all() noexcept;

    /// `lock` holds its mutex, and holds it again when this returns.
    void wait(std::unique_lock<Mutex>& lock) noexcept;
    /// False once `deadline` has passed.
    bool waitUntil(std::unique_lock<Mutex>& lock, Clock::time_point deadline) noexcept;

    template <class Condition>
    void wait(std::unique_lock<Mutex>& lock, Condition condition) {
        while (!condition()) {
            wait(lock);
        }
    }

    /// Whether `condition` holds, at the latest once `patience` has passed.
    template <class Rep, class Period, class Condition>
    bool wait_for(std::unique_lock<Mutex>& lock, std::chrono::duration<Rep, Period> patience,
                  Condition condition) {
        const Clock::time_point deadline =
            Clock::now() + std::chrono::ceil<Clock::duration>(patience);
        while (!condition()) {
            if (!waitUntil(lock, deadline)) {
                return condition();
            }
        }
        return true;
    }

private:
    alignas(8) std::byte state_[48]{};
};

static_assert(std::is_trivially_destructible_v<ConditionVariable>);

} // namespace mrd
