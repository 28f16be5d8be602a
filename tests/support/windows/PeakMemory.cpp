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

namespace {

// Wine walks a heap's reserved space, never committed, as one more free block.
uint64_t committedBytes(const void* start, size_t size) {
    uint64_t committed = 0;
    const auto* at = static_cast<const char*>(start);
    const char* const end = at + size;
    MEMORY_BASIC_INFORMATION range{};
    while (at < end && VirtualQuery(at, &range, sizeof range) == sizeof range) {
        const char* const rangeEnd = static_cast<const char*>(range.BaseAddress) + range.RegionSize;
        const char* const until = rangeEnd < end ? rangeEnd : end;
        if (range.State == MEM_COMMIT) committed += uint64_t(until - at);
        at = until;
    }
    return committed;
}

} // namespace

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
                if (entry.cbData >= kLargeBlockBytes) ++bytes.largeBlocks[entry.cbData];
            } else if (!(entry.wFlags & (PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE))) {
                bytes.free += committedBytes(entry.lpData, entry.cbData);
            }
        }
        HeapUnlock(heap);
    }
    return bytes;
}

} // namespace mrd::test
