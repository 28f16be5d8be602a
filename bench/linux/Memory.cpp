#include "Memory.h"

#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

#include "platform/Services.h"

namespace mrd::bench {
namespace {

thread_local size_t allocationCount = 0;

double statusMegabytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word && word != field) {
    }
    double kibibytes = 0;
    status >> kibibytes;
    return kibibytes * 1024 / kMegabyte;
}

} // namespace

double startAfresh() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusMegabytes("VmRSS:");
}

double peakMegabytes() {
    return statusMegabytes("VmHWM:");
}

size_t allocations() {
    return allocationCount;
}

size_t preemptions() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return size_t(usage.ru_nivcsw);
}

size_t pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return size_t(usage.ru_minflt + usage.ru_majflt);
}

// Where the moving threshold stops, and the trim threshold that it sets beside it. Once it is set,
// the heap's thresholds move no more, so the trim's is set back to its own default.
constexpr int kMovingThresholdMost = 32 << 20, kTrimThresholdDefault = 128 << 10;

MovingThreshold::MovingThreshold() {
    mallopt(M_MMAP_THRESHOLD, kMovingThresholdMost);
    mallopt(M_TRIM_THRESHOLD, 2 * kMovingThresholdMost);
}

MovingThreshold::~MovingThreshold() {
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdDefault);
    quest::setUpHeap();
}

// For the pages faulted in from now on, whatever the mappings asked for.
SmallPages::SmallPages() {
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
}

SmallPages::~SmallPages() {
    prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
}

// The benchmarks must allocate as the viewer does, and the linker leads the calls that it makes
// through here.
extern "C" {

void* __real_malloc(size_t bytes);
void* __real_aligned_alloc(size_t alignment, size_t bytes);

void* __wrap_malloc(size_t bytes) {
    ++allocationCount;
    return __real_malloc(bytes);
}

void* __wrap_aligned_alloc(size_t alignment, size_t bytes) {
    ++allocationCount;
    return __real_aligned_alloc(alignment, bytes);
}

} // extern "C"

} // namespace mrd::bench
