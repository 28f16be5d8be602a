// Under a sanitizer large blocks come from its own allocation functions, which watch them. Those
// end the program where the system would refuse the memory, rather than return null, so whatever
// the system refuses is refused here first: a block above what their allocators ever give, or one
// that can't be mapped just before they map it.

#include <sys/mman.h>

#include <cstdlib>

#include "base/LargeBlocks.h"

namespace mrd {
namespace {

// The most that the address, thread and leak sanitizers' allocators give at once on 64 bits.
constexpr size_t kSanitizerMaxBytes = size_t(1) << 40;

} // namespace

void* allocateLargeBlock(size_t bytes) {
    if (bytes > kSanitizerMaxBytes) return nullptr;
    void* trial = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (trial == MAP_FAILED) return nullptr;
    munmap(trial, bytes);
    return std::calloc(bytes, 1);
}

void freeLargeBlock(void* block, size_t) noexcept {
    std::free(block);
}

} // namespace mrd
