#pragma once

#include <cstddef>

namespace mrd::bench {

inline constexpr double kMegabyte = 1e6;

/// The viewer works in pages that it has never touched; so must every repetition. Returns the
/// resident megabytes, which are also the peak from now on.
double startAfresh();

double peakMegabytes();

/// How often this thread has allocated so far.
size_t allocations();

} // namespace mrd::bench
