#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace mrd {

/// Blocks from this size on are a scene's arrays, or of their size.
inline constexpr size_t kLargeBlockBytes = size_t(2) << 20;

/// A block of at least kLargeBlockBytes, zeroed, from the system itself, in the largest pages that
/// it gives. Faulting in a scene's hundreds of megabytes 4 KiB at a time takes longer than decoding
/// them. Null when the system has no memory for it, on every build.
void* allocateLargeBlock(size_t bytes);

/// `bytes` is the size that it was allocated with.
void freeLargeBlock(void* block, size_t bytes) noexcept;

/// For the arrays that can hold a scene: large ones come from allocateLargeBlock.
template <class T>
struct LargeBlockAllocator {
    using value_type = T;

    LargeBlockAllocator() = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        if (n * sizeof(T) < kLargeBlockBytes) return std::allocator<T>().allocate(n);
        void* block = allocateLargeBlock(n * sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    void deallocate(T* block, size_t n) noexcept {
        if (n * sizeof(T) < kLargeBlockBytes) return std::allocator<T>().deallocate(block, n);
        freeLargeBlock(block, n * sizeof(T));
    }

    friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator&) = default;
};

/// An array that may hold megabytes: a scene's, a picture's, a file's.
template <class T>
using LargeArray = std::vector<T, LargeBlockAllocator<T>>;

} // namespace mrd
