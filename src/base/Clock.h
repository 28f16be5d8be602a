#pragma once

#include <chrono>
#include <ctime>
#include <optional>

namespace mrd {

using Clock = std::chrono::steady_clock;

inline double toMilliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

inline double millisecondsSince(Clock::time_point start) {
    return toMilliseconds(Clock::now() - start);
}

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// std::localtime for any thread; none when the time can't be converted.
std::optional<std::tm> localTime(std::time_t time);

} // namespace mrd
