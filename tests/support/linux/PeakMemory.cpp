/*
 * Reads the peak from the kernel's status file and the heap totals from glibc.
 */
#include "support/PeakMemory.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace mrd::test {

uint64_t peakResidentBytes() {
    constexpr uint64_t kKibibyte = 1024;
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word && word != "VmHWM:") {
    }
    // Stays 0 if the field wasn't found.
    uint64_t kibibytes = 0;
    status >> kibibytes;
    return kibibytes * kKibibyte;
}

HeapBytes heapBytes() {
    const struct mallinfo2 heaps = mallinfo2();
    // Blocks that malloc maps on their own are counted only in hblkhd.
    return {.inUse = heaps.uordblks + heaps.hblkhd, .free = heaps.fordblks};
}

} // namespace mrd::test
