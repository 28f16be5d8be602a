#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "base/LargeBlocks.h"

namespace mrd {
namespace {

// More than any machine that runs the tests has: the first also more than a sanitizer's allocator
// gives, the second less. There, too, the answer must be null and not the end of the program.
constexpr size_t kMoreThanAllocatorsGive = size_t(1) << 44, kMoreThanTheMachineHas = size_t(1)
                                                                                     << 39;

TEST(LargeBlocks, AreNullOrThrowWhenThereIsNoMemory) {
    for (const size_t bytes : {kMoreThanAllocatorsGive, kMoreThanTheMachineHas}) {
        void* block = allocateLargeBlock(bytes);
        EXPECT_EQ(block, nullptr) << bytes;
        if (block) freeLargeBlock(block, bytes);
    }
    EXPECT_THROW(LargeArray<uint8_t> array(kMoreThanAllocatorsGive), std::bad_alloc);
}

TEST(LargeBlocks, AreZeroedAndWritable) {
    constexpr size_t kBytes = kLargeBlockBytes + 4096 + 1;
    auto* block = static_cast<uint8_t*>(allocateLargeBlock(kBytes));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < kBytes; i += 4095) {
        EXPECT_EQ(block[i], 0) << i;
        block[i] = 1;
    }
    block[kBytes - 1] = 1;
    freeLargeBlock(block, kBytes);
}

} // namespace
} // namespace mrd
