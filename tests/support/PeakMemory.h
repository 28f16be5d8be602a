#pragma once

#include <cstdint>
#include <map>

namespace mrd::test {

/// The most memory that this process has held resident so far, in bytes, as the system counts
/// it. A bound on outside input is shown by how little this grows while the input is read.
uint64_t peakResidentBytes();

/// What the heaps that this process's allocations come from hold now: the bytes of the blocks in
/// use, and the free bytes kept between them. A process whose memory grows while these stay level
/// holds the more elsewhere, outside what it allocates itself.
struct HeapBytes {
    uint64_t inUse = 0;
    uint64_t free = 0;
    /// The blocks in use of at least kLargeBlockBytes, by size, with how many there are of each:
    /// an image or buffer of a known size is told by it. Only where the heaps can be walked, which
    /// on Linux they can't.
    std::map<uint64_t, uint32_t> largeBlocks;
};
inline constexpr uint64_t kLargeBlockBytes = 256 << 10;
HeapBytes heapBytes();

} // namespace mrd::test
