#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quest {

/// The rate to reckon with while the runtime reports none.
inline constexpr double kFallbackRefreshHz = 72;

inline double refreshOrFallback(double reportedHz) {
    return reportedHz > 0 ? reportedHz : kFallbackRefreshHz;
}

inline bool isFrameInterval(double ms) {
    return ms > 0 && std::isfinite(ms);
}

inline double roundHalfUp(double x) {
    const double whole = std::floor(x);
    return x - whole >= 0.5 ? whole + 1 : whole;
}

/// The display's refreshes within one frame interval that got no new frame.
inline uint32_t missedSlots(double intervalMs, double refreshHz) {
    const double slots = roundHalfUp(intervalMs * refreshHz / 1000);
    return slots > 1 ? uint32_t(std::min(slots - 1, double(UINT32_MAX))) : 0;
}

} // namespace quest
