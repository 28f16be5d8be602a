// Many kernels give huge pages only on request, and only where a mapping covers whole ones.

#include <sys/mman.h>

#include <cstdint>

#include "base/LargeBlocks.h"

namespace mrd {
namespace {

constexpr size_t kHugePageBytes = size_t(2) << 20;

size_t roundUp(size_t bytes, size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

} // namespace

void* allocateLargeBlock(size_t bytes) {
    if (bytes > PTRDIFF_MAX) return nullptr;
    const size_t size = roundUp(bytes, kHugePageBytes);
    // Mapped with a huge page to spare, and then cut to whole huge pages.
    void* mapped = mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const uintptr_t start = uintptr_t(mapped), aligned = roundUp(start, kHugePageBytes);
    if (aligned > start) munmap(mapped, aligned - start);
    if (start + kHugePageBytes > aligned) {
        munmap(reinterpret_cast<void*>(aligned + size), start + kHugePageBytes - aligned);
    }
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void freeLargeBlock(void* block, size_t bytes) noexcept {
    munmap(block, roundUp(bytes, kHugePageBytes));
}

} // namespace mrd
