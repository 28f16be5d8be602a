// Windows gives large pages only to a process that holds the privilege to lock memory, which a
// user's doesn't. Faulting in small pages costs about a microsecond each in a virtual machine,
// which for a scene is tens of milliseconds on one thread: so every thread takes a share of them.

#include <windows.h>

#include "base/LargeBlocks.h"
#include "base/Parallel.h"

namespace mrd {
namespace {

constexpr size_t kPagesPerTask = 256;

} // namespace

void* allocateLargeBlock(size_t bytes) {
    void* block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block) return nullptr;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t pageBytes = system.dwPageSize;
    try {
        parallelFor(
            (bytes + pageBytes - 1) / pageBytes, kPagesPerTask, [&](size_t begin, size_t end) {
                for (size_t page = begin; page < end; ++page) {
                    static_cast<volatile char*>(block)[page * pageBytes] = 0; // zero already
                }
            });
    } catch (...) { // the pool may be short of memory itself
        VirtualFree(block, 0, MEM_RELEASE);
        throw;
    }
    return block;
}

void freeLargeBlock(void* block, size_t) noexcept {
    VirtualFree(block, 0, MEM_RELEASE);
}

} // namespace mrd
