/*
 * Takes the process's resident memory and its peak from Linux's /proc.
 */
#include "Memory.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace mrd::bench {
namespace {

double statusMegabytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word && word != field) {
    }
    double kibibytes = 0;
    status >> kibibytes;
    // The kernel's kB are 1024 bytes, so 1000 of them give 1.024; a missing field gives 0.
    return kibibytes * 1024 / kMegabyte;
}

} // namespace

double startAfresh() {
    constexpr int kDefaultThreshold = 128 << 10;
    mallopt(M_MMAP_THRESHOLD, kDefaultThreshold); // which stops it from adapting to earlier frees
    malloc_trim(0);
    // Writing 5 resets VmHWM to the current resident size, so the trim has to come first.
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusMegabytes("VmRSS:");
}

double peakMegabytes() {
    return statusMegabytes("VmHWM:");
}

} // namespace mrd::bench
