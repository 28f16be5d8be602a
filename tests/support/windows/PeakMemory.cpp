#include <windows.h>

#include <psapi.h>

#include <vector>

#include "support/PeakMemory.h"

namespace mrd::test {

uint64_t peakResidentBytes() {
    // Wine gives the high-water mark of the process that it runs in.
    PROCESS_MEMORY_COUNTERS counters{.cb = sizeof counters};
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
               ? counters.PeakWorkingSetSize
               : 0;
}

HeapBytes heapBytes() {
    // The C runtime's heap is one of the process's heaps, and Wine's own libraries keep theirs
    // among them too.
    HeapBytes bytes;
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr));
    heaps.resize(GetProcessHeaps(DWORD(heaps.size()), heaps.data()));
    for (const HANDLE heap : heaps) {
        if (!HeapLock(heap)) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                bytes.inUse += entry.cbData;
            } else if (!(entry.wFlags & (PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE))) {
                bytes.free += entry.cbData;
            }
        }
        HeapUnlock(heap);
    }
    return bytes;
}

} // namespace mrd::test
