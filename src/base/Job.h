#pragma once

#include <atomic>
#include <exception>
#include <new>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/Mutex.h"
#include "base/Text.h"

namespace mrd {

/// Runs `work` and turns an exception into false and an error text. Every thread that reads
/// outside data works inside this, so that running out of memory fails one job, not the process.
template <class Work>
bool runGuarded(Work&& work, std::string* error) {
    try {
        std::forward<Work>(work)();
        return true;
    } catch (const std::bad_alloc&) {
        return fail(error, "out of memory");
    } catch (const std::exception& exception) {
        return fail(error, exception.what());
    }
}

/// Stops and joins a thread that may be waiting on `wake`, under `mutex`, for its stop token.
/// The waits of std::condition_variable_any that take the token can't be used: with MinGW's
/// library, their stop callback now and then leaves the thread asleep for good.
inline void stopAndJoin(std::jthread& thread, Mutex& mutex, ConditionVariable& wake) {
    {
        const std::lock_guard lock(mutex);
        thread.request_stop();
        wake.notify_all();
    }
    thread = {};
}

/// One piece of work on a thread of its own, which the frame polls for. Work that takes a
/// std::stop_token is asked to stop when the job is destroyed. Destroying a job waits for it, so a
/// record that holds one declares it after everything the work uses.
class Job {
public:
    template <class Work>
    explicit Job(Work work) {
        const auto run = [this, work = std::move(work)](std::stop_token stop) mutable {
            runGuarded(
                [&] {
                    if constexpr (std::is_invocable_v<Work&, std::stop_token>) {
                        work(std::move(stop));
                    } else {
                        work();
                    }
                },
                &failure_);
            done_.store(true, std::memory_order_release);
        };
        if (!runGuarded([&] { thread_ = std::jthread(run); }, &failure_)) done_ = true;
    }

    /// Once true, everything the work wrote may be read.
    bool done() const { return done_.load(std::memory_order_acquire); }

    /// Why a job that is done didn't run to its end; empty when it did.
    const std::string& failure() const { return failure_; }

private:
    std::string failure_;
    std::atomic<bool> done_ = false;
    std::jthread thread_;
};

} // namespace mrd
