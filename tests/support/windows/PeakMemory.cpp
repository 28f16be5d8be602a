#include <windows.h>

#include <psapi.h>

#include "support/PeakMemory.h"

namespace mrd::test {

uint64_t peakResidentBytes() {
    // Wine gives the high-water mark of the process that it runs in.
    PROCESS_MEMORY_COUNTERS counters{.cb = sizeof counters};
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
               ? counters.PeakWorkingSetSize
               : 0;
}

} // namespace mrd::test
