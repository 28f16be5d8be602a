#include "base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace mrd {

void parallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& body) {
    assert(grain > 0);
    std::atomic<size_t> next = 0;
    std::atomic<bool> failed = false;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            for (size_t begin = 0; !failed && (begin = next.fetch_add(grain)) < count;) {
                body(begin, std::min(begin + grain, count));
            }
        } catch (...) {
            if (!failed.exchange(true)) failure = std::current_exception();
        }
    };

    const size_t ranges = (count + grain - 1) / grain;
    const size_t threadCount = std::min<size_t>(ranges, std::thread::hardware_concurrency());
    {
        std::vector<std::jthread> threads;
        threads.reserve(threadCount);
        try {
            while (threads.size() + 1 < threadCount) {
                threads.emplace_back(work);
            }
        } catch (const std::system_error&) {
            // No more threads to be had: those that started share the work.
        }
        work();
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace mrd
