/*
 * Checks the GPU sort against the one order that a stable sort can give, and the staged upload of
 * VulkanContext. Each sorting test builds key lists and passes them to expectStableSorts(), which
 * fills host-visible buffers, records the sort, copies the resulting indices back and has them
 * checked on the CPU. One workspace and one set of buffers serve all the lists of a call, so
 * leftovers of a longer list lie behind a shorter one.
 */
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

    /// Few of them are distinct, so that stability matters even at small counts.
    std::vector<uint32_t> randomKeys(uint32_t count, uint32_t bits) {
        std::vector<uint32_t> keys(count);
        for (uint32_t& key : keys) {
            // The product wraps at 32 bits, and the shift keeps its top `bits` bits. For a count
            // of 8 the random factor is 0, 1 or 2, so at most three distinct keys occur; for a
            // count of 2 both keys are 0.
            key = uint32_t(random.next() % (count / 4 + 1)) * 0x9E3779B1 >> (32 - bits);
        }
        return keys;
    }

    /// Sorts each input in turn with one workspace, as frames do. The first is the longest.
    void expectStableSorts(const std::vector<std::vector<uint32_t>>& inputs) {
        // The buffers and the workspace are sized by the first input, so a longer one after it
        // would overrun them.
        const auto capacity = uint32_t(inputs.front().size());
        VulkanBuffer keyBuffer = hostBuffer(capacity), countBuffer = hostBuffer(1);
        VulkanBuffer dispatch = hostBuffer(3), result = hostBuffer(capacity);
        GpuSort::Workspace work;
        ASSERT_TRUE(sort.prepare(capacity, {keyBuffer.get(), countBuffer.get(), dispatch.get()},
                                 work, nullptr));

        for (const std::vector<uint32_t>& keys : inputs) {
            // Entries without a key stay in the input but are not expected in the output. The sort
            // is given the full length when it is recorded, and this smaller count through the
            // buffers.
            const auto count = uint32_t(keys.size() - std::ranges::count(keys, gpu::kNoKey));
            SCOPED_TRACE(testing::Message() << count << " keys in " << keys.size());
            if (!keys.empty()) keyBuffer.write(0, std::span(keys));
            countBuffer.store(0, count);
            dispatch.store(0, std::array{gpu::groupsOf(gpu::kKeysPerGroup, count), 1u, 1u});

            const VkCommandBuffer commands = context.beginOneShot(nullptr);
            sort.record(commands, work, uint32_t(keys.size()));
            VulkanContext::barrier(commands, kComputeWrite, kTransferRead);
            const VkBufferCopy all{.size = result.size};
            vkCmdCopyBuffer(commands, work.order(), result.get(), 1, &all);
            ASSERT_TRUE(context.endOneShot(commands, nullptr));
            expectStableOrder(keys, {reinterpret_cast<const uint32_t*>(result.mapped), count});
        }
    }

    /// It is the only one in which the pairs of key and index ascend.
    static void expectStableOrder(const std::vector<uint32_t>& keys,
                                  std::span<const uint32_t> order) {
        // For keys {5, 3, 5} the order 1, 0, 2 gives the pairs (3,1), (5,0), (5,2) and passes,
        // while 1, 2, 0 fails at index 0. As `next` is one above the last pair, a repeated index
        // fails too, and so `count` accepted indices cover each key once.
        uint64_t next = 0;
        for (const uint32_t index : order) {
            if (index >= keys.size() || keys[index] == gpu::kNoKey) FAIL() << "no key " << index;
            const uint64_t pair = uint64_t{keys[index]} << 32 | index;
            if (pair < next) FAIL() << "key " << index << " is out of order";
            next = pair + 1;
        }
    }

    VulkanContext context;
    GpuSort sort;
    scenes::Random random{7};
};

TEST_F(GpuSortTest, IsStableAroundEveryBoundary) {
    const auto sortInTurn = [&](uint32_t bits, std::initializer_list<uint32_t> counts) {
        std::vector<std::vector<uint32_t>> inputs;
        for (const uint32_t count : counts) {
            inputs.push_back(randomKeys(count, bits));
        }
        expectStableSorts(inputs);
    };
    // An empty input also makes the capacity zero, so preparing and recording must cope with
    // having nothing to sort.
    sortInTurn(16, {0});
    sortInTurn(16, {1, 0});
    sortInTurn(16, {2049, 2048, 2047, 257, 256, 255, 33, 32, 2});
    sortInTurn(16, {65'537, 1, 65'536});
    // The first count whose scan takes a second block, and the last that doesn't.
    sortInTurn(20, {524'289, 5000, 524'288});
}

TEST_F(GpuSortTest, LeavesOutWhatHasNoKey) {
    std::vector<uint32_t> sparse = randomKeys(10'000, 20);
    for (size_t i = 0; i < sparse.size(); ++i) {
        // The second stretch of kKeysPerGroup entries is blanked entirely and about a third of the
        // rest at random, so one whole stretch contributes no key.
        if (i / gpu::kKeysPerGroup == 1 || random.next() % 3 == 0) sparse[i] = gpu::kNoKey;
    }
    // The second list has entries but no keys, so its expected order is empty. The last must give
    // the indices 2, 1, as 0 sorts before 0xFFFFF.
    expectStableSorts({sparse, std::vector(3000, gpu::kNoKey), {gpu::kNoKey, 0xFFFFF, 0}});
}

TEST_F(GpuSortTest, AnUploadLargerThanTheStagingBufferArrivesWhole) {
    // One word more than the staging buffer can hold, so a single pass through it can't carry
    // everything.
    std::vector<uint32_t> words(VulkanContext::kMaxStagingBytes / sizeof(uint32_t) + 1);
    for (size_t i = 0; i < words.size(); i += 4096) {
        // The marks are nonzero and differ from each other, so a part that is missing or lands in
        // the wrong place shows in the comparison.
        words[i] = static_cast<uint32_t>(i + 1);
    }
    const VulkanBuffer target = hostBuffer(words.size() + 2);
    const auto bytes = std::as_bytes(std::span(words));
    // The offset of 8 bytes, for which the target has two spare words, must be applied to every
    // part of the upload.
    ASSERT_TRUE(context.upload(target, 8, bytes, nullptr));
    EXPECT_EQ(std::memcmp(target.mapped + 8, bytes.data(), bytes.size()), 0);
}

} // namespace
} // namespace mrd::test
