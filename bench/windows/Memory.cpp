#include "Memory.h"

#include <malloc.h>
#include <windows.h>

#include <psapi.h>

namespace mrd::bench {
namespace {

// A thread's count lives in a slot of its own: a thread_local would be emulated here, through
// malloc, which counts through it.
const DWORD kCountSlot = TlsAlloc();

PROCESS_MEMORY_COUNTERS counters() {
    PROCESS_MEMORY_COUNTERS counters{.cb = sizeof counters};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

} // namespace

// Windows has no way to clear a process's peak. Under Wine the process is the kernel's, whose
// peak clears as on Linux; elsewhere the peak stays the highest since the start.
double startAfresh() {
    _heapmin();
    HeapCompact(GetProcessHeap(), 0);
    const HANDLE clearRefs = CreateFileW(L"Z:\\proc\\self\\clear_refs", GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
    if (clearRefs != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(clearRefs, "5", 1, &written, nullptr);
        CloseHandle(clearRefs);
    }
    return double(counters().WorkingSetSize) / kMegabyte;
}

double peakMegabytes() {
    return double(counters().PeakWorkingSetSize) / kMegabyte;
}

size_t allocations() {
    return size_t(TlsGetValue(kCountSlot));
}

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
