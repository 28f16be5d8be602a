// Under a sanitizer large blocks come from its own allocation functions, which watch them.

#include <cstdlib>

#include "base/LargeBlocks.h"

namespace mrd {

void* allocateLargeBlock(size_t bytes) {
    return std::calloc(bytes, 1);
}

void freeLargeBlock(void* block, size_t) noexcept {
    std::free(block);
}

} // namespace mrd
