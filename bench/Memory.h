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

/// How often the system has taken the processor from this thread for another so far, where it
/// tells; else 0.
size_t preemptions();

/// The process's page faults so far, those that the system served without a read included.
size_t pageFaults();

/// While it lives, the heap keeps blocks of up to a scene's size for the next ones, as the C
/// library's moving threshold does once it has risen past them. main() sets the heap up as the
/// viewer runs with it, which this gives back. A heap without such a threshold stays as it is.
class MovingThreshold {
public:
    MovingThreshold();
    ~MovingThreshold();
    MovingThreshold(const MovingThreshold&) = delete;
    MovingThreshold& operator=(const MovingThreshold&) = delete;
};

/// While it lives, memory is faulted in the system's small pages, as a Windows user's process
/// always is: Windows grants large pages only to one that may lock memory, and Wine to none.
class SmallPages {
public:
    SmallPages();
    ~SmallPages();
    SmallPages(const SmallPages&) = delete;
    SmallPages& operator=(const SmallPages&) = delete;
};

} // namespace mrd::bench
