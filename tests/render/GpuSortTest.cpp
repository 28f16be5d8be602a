#include "render/GpuSort.h"

#include <algorithm>

#include "render/GpuTest.h"
#include "render/ShaderConstants.h"
#include "scenes/Random.h"

namespace mrd::test {
namespace {

class GpuSortTest : public GpuTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.init(device(), nullptr));
        ASSERT_TRUE(sort.create(context, nullptr));
    }

    VulkanBuffer hostBuffer(size_t words) {
        VulkanBuffer buffer;
        require(context.createBuffer(words * sizeof(uint32_t),
                                     VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                         VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT |
                                         VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                     Memory::HostVisible, buffer, nullptr),
                "no buffer");
        return buffer;
    }

    /// Sorts each number of random keys in turn with one workspace, as frames do.
    void expectStableSorts(uint32_t capacity, uint32_t bits, std::vector<uint32_t> counts) {
        VulkanBuffer keyBuffer = hostBuffer(capacity), countBuffer = hostBuffer(1);
        VulkanBuffer dispatch = hostBuffer(3), result = hostBuffer(capacity);
        GpuSort::Workspace work;
        ASSERT_TRUE(sort.prepare(capacity, {keyBuffer.get(), countBuffer.get(), dispatch.get()},
                                 work, nullptr));
        for (const uint32_t count : counts) {
            SCOPED_TRACE(testing::Message()
                         << count << " of " << capacity << ", " << bits << " bits");
            // Few distinct keys, so that stability matters even at small counts.
            std::vector<uint32_t> keys(std::max(capacity, 1u));
            for (uint32_t& key : keys) {
                key = static_cast<uint32_t>(random.next() % (count / 4 + 1)) * 0x9E3779B1 >>
                      (32 - bits);
            }
            keyBuffer.write(0, std::span(keys));
            countBuffer.store(0, count);
            dispatch.store(
                0, VkDispatchIndirectCommand{gpu::groupsOf(gpu::kKeysPerGroup, count), 1, 1});

            const VkCommandBuffer commands = context.beginOneShot(nullptr);
            sort.record(commands, work);
            VulkanContext::barrier(commands, kComputeWrite, kTransferRead);
            const VkBufferCopy all{.size = result.size};
            vkCmdCopyBuffer(commands, work.order(), result.get(), 1, &all);
            ASSERT_TRUE(context.endOneShot(commands, nullptr));

            // The stable order is the only one in which the pairs of key and index ascend.
            const auto* order = reinterpret_cast<const uint32_t*>(result.mapped);
            uint64_t next = 0;
            for (uint32_t i = 0; i < count; ++i) {
                if (order[i] >= count) FAIL() << "no such index at " << i;
                const uint64_t pair = uint64_t{keys[order[i]]} << 32 | order[i];
                if (pair < next) FAIL() << "out of order at " << i;
                next = pair + 1;
            }
        }
    }

    VulkanContext context;
    GpuSort sort;
    scenes::Random random{7};
};

TEST_F(GpuSortTest, IsStableAroundEveryBoundary) {
    expectStableSorts(0, 16, {0});
    expectStableSorts(1, 16, {1, 0});
    expectStableSorts(2049, 16, {2049, 2048, 2047, 257, 256, 255, 33, 32, 2});
    expectStableSorts(65'537, 16, {65'537, 1, 65'536});
    // The first count whose scan takes a second block, and the last that doesn't.
    expectStableSorts(524'289, 20, {524'289, 5000, 524'288});
}

TEST_F(GpuSortTest, AnUploadLargerThanTheStagingBufferArrivesWhole) {
    std::vector<uint32_t> words(VulkanContext::kMaxStagingBytes / sizeof(uint32_t) + 1);
    for (size_t i = 0; i < words.size(); i += 4096) {
        words[i] = static_cast<uint32_t>(i + 1);
    }
    const VulkanBuffer target = hostBuffer(words.size() + 2);
    const auto bytes = std::as_bytes(std::span(words));
    ASSERT_TRUE(context.upload(target, 8, bytes, nullptr));
    EXPECT_EQ(std::memcmp(target.mapped + 8, bytes.data(), bytes.size()), 0);
}

} // namespace
} // namespace mrd::test
