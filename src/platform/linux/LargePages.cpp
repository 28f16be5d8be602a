// A scene is hundreds of megabytes in a few arrays, and faulting those in 4 KiB at a time takes
// longer than decoding them: many times longer in a virtual machine. Many kernels give huge pages
// only on request, so the program's allocation functions ask for them for every large block.

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kHugePageBytes = 2 << 20;

// Left to itself, the C library moves large blocks into its heaps once one has been freed. The gap
// that an aligned block leaves there is too small for the next, so every repainted page could add
// its size to the process for good.
[[maybe_unused]] const bool kLargeBlocksAreMapped = mallopt(M_MMAP_THRESHOLD, kHugePageBytes) != 0;

void* allocate(size_t bytes) {
    if (bytes < kHugePageBytes || bytes > PTRDIFF_MAX) return std::malloc(bytes > 0 ? bytes : 1);
    const size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* block = std::aligned_alloc(kHugePageBytes, rounded);
    if (block) madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

} // namespace

// The standard library's array and nothrow forms call these.
void* operator new(size_t bytes) {
    void* block = allocate(bytes);
    if (!block) throw std::bad_alloc();
    return block;
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
