#include "base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <deque>
#include <exception>
#include <system_error>
#include <thread>

#include "base/Mutex.h"

namespace mrd {
namespace {

// Threads that stay for the rest of the process and help whichever call needs them. Starting a
// thread costs about a millisecond under Wine, and a load calls parallelFor a dozen times; each
// thread also joins COM only once. A call never waits for a helper to become free: it does its
// work itself when none is, so a body may call parallelFor again.
class Helpers {
public:
    static Helpers& instance() {
        static Helpers& helpers = *new Helpers; // its threads outlive every static object
        return helpers;
    }

    // Runs `work` here and on up to `wanted` helpers, and returns when every copy has returned.
    void run(const std::function<void()>& work, size_t wanted) {
        Call call{.work = &work, .wanted = wanted};
        size_t wakes = 0;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(&call);
            waiting_ = calls_.size();
            // Every thread at the first call, so that their number is set from then on: a call
            // that found its helpers still busy with the last would otherwise start more.
            while (tryToStartThread()) {
            }
            // Under Wine every wake is a call to its server: those on the lookout come by
            // themselves, and a sleeper more than the call wants would only find it gone.
            wakes = wanted > lookingOut_ ? std::min(wanted - lookingOut_, sleeping_) : 0;
        }
        for (; wakes > 0; --wakes) {
            wake_.notify_one();
        }
        work();
        std::unique_lock lock(mutex_);
        forget(call); // no more helpers join it
        lock.unlock();
        waitBriefly([&] { return call.running == 0; });
        lock.lock();
        call.finished.wait(lock, [&] { return call.running == 0; });
    }

private:
    struct Call {
        const std::function<void()>* work;
        size_t wanted;
        std::atomic<size_t> running = 0; // changed under the lock
        ConditionVariable finished;
    };

    // Waking a thread that sleeps takes a call to the kernel, and under Wine also one to its
    // server, which for a dozen threads outlasts many a call's work. The calls of a load come one
    // after the other, so a thread that is done first looks out for the next one for this long.
    static constexpr std::chrono::microseconds kLookoutTime{200};

    Helpers() = default;

    template <class Condition>
    static void waitBriefly(const Condition& condition) {
        const auto end = std::chrono::steady_clock::now() + kLookoutTime;
        while (!condition() && std::chrono::steady_clock::now() < end) {
            std::this_thread::yield();
        }
    }

    void forget(Call& call) {
        std::erase(calls_, &call);
        waiting_ = calls_.size();
    }

    bool tryToStartThread() {
        // Those that are busy stay so for a moment only: past a thread a core, more would only
        // take turns.
        if (started_ + 1 >= std::thread::hardware_concurrency()) return false;
        try {
            std::thread([this] { help(); }).detach();
            ++started_;
            return true;
        } catch (const std::system_error&) {
            return false; // no more threads to be had: those there are share the work
        }
    }

    void help() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (calls_.empty()) {
                ++lookingOut_;
                lock.unlock();
                waitBriefly([this] { return waiting_ > 0; });
                lock.lock();
                --lookingOut_;
            }
            if (calls_.empty()) {
                ++sleeping_;
                wake_.wait(lock, [this] { return !calls_.empty(); });
                --sleeping_;
            }
            Call& call = *calls_.front();
            ++call.running;
            if (--call.wanted == 0) forget(call);
            lock.unlock();
            (*call.work)();
            lock.lock();
            if (--call.running == 0) call.finished.notify_one();
        }
    }

    Mutex mutex_;
    ConditionVariable wake_;
    std::deque<Call*> calls_;         // those that want more helpers
    std::atomic<size_t> waiting_ = 0; // their number, changed under the lock
    size_t started_ = 0;
    size_t lookingOut_ = 0; // helpers that will see a call without a wake
    size_t sleeping_ = 0;   // helpers that need one
};

} // namespace

void parallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& body) {
    assert(grain > 0);
    std::atomic<size_t> next = 0;
    std::atomic<bool> failed = false;
    std::exception_ptr failure;
    const std::function<void()> work = [&] {
        try {
            for (size_t begin = 0; !failed && (begin = next.fetch_add(grain)) < count;) {
                body(begin, std::min(begin + grain, count));
            }
        } catch (...) {
            if (!failed.exchange(true)) failure = std::current_exception();
        }
    };

    const size_t ranges = (count + grain - 1) / grain;
    const size_t threads = std::min<size_t>(ranges, std::thread::hardware_concurrency());
    if (threads > 1) {
        Helpers::instance().run(work, threads - 1);
    } else {
        work();
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace mrd
