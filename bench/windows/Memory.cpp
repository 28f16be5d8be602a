#include "Memory.h"

#include <malloc.h>
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

namespace mrd::bench {
namespace {

// A thread's count lives in a slot of its own: a thread_local would be emulated here, through
// malloc, which counts through it.
const DWORD kCountSlot = TlsAlloc();

// Windows keeps a process's peak working set but has no way to clear it, so a thread looks at the
// working set this often from startAfresh on. A load takes tens of milliseconds at its quickest.
constexpr std::chrono::milliseconds kSamplePeriod{1};

size_t workingSetBytes() {
    PROCESS_MEMORY_COUNTERS counters{.cb = sizeof counters};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.WorkingSetSize;
}

std::atomic<size_t> peakBytes = 0;

void notePeak() {
    const size_t bytes = workingSetBytes();
    size_t peak = peakBytes;
    while (bytes > peak && !peakBytes.compare_exchange_weak(peak, bytes)) {
    }
}

std::jthread sampler;

} // namespace

double startAfresh() {
    sampler = {};
    _heapmin();
    HeapCompact(GetProcessHeap(), 0);
    peakBytes = workingSetBytes();
    sampler = std::jthread([](std::stop_token stop) {
        while (!stop.stop_requested()) {
            notePeak();
            std::this_thread::sleep_for(kSamplePeriod);
        }
    });
    return double(peakBytes) / kMegabyte;
}

double peakMegabytes() {
    sampler = {};
    notePeak();
    return double(peakBytes) / kMegabyte;
}

size_t allocations() {
    return size_t(TlsGetValue(kCountSlot));
}

// Windows counts a thread's switches, but not which of them were forced.
size_t preemptions() {
    return 0;
}

size_t pageFaults() {
    PROCESS_MEMORY_COUNTERS counters{.cb = sizeof counters};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PageFaultCount;
}

// The system's heap has no threshold that moves, and its pages are always small.
MovingThreshold::MovingThreshold() = default;
MovingThreshold::~MovingThreshold() = default;
SmallPages::SmallPages() = default;
SmallPages::~SmallPages() = default;

extern "C" {

void* __real_malloc(size_t bytes);

void* __wrap_malloc(size_t bytes) {
    const DWORD lastError = GetLastError(); // which TlsGetValue clears
    TlsSetValue(kCountSlot, reinterpret_cast<void*>(allocations() + 1));
    SetLastError(lastError);
    return __real_malloc(bytes);
}

} // extern "C"

} // namespace mrd::bench
