#include "Memory.h"

#include <malloc.h>

#include <fstream>
#include <string>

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
    constexpr int kDefaultThreshold = 128 << 10;
    mallopt(M_MMAP_THRESHOLD, kDefaultThreshold); // which stops it from adapting to earlier frees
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
