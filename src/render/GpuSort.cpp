/*
 * Records a radix sort of GPU keys that yields the positions the keys had. create builds three
 * compute pipelines with one layout, prepare gives a workspace its buffers and two descriptor
 * sets, and record alternates between those sets. Each pass counts digits, sums the counts and
 * scatters keys and values into the other pair of buffers, so the pairs swap roles from pass to
 * pass.
 */
#include "render/GpuSort.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/Text.h"
#include "render/Descriptors.h"
#include "render/ShaderConstants.h"
#include "render/Spirv.h"

namespace mrd {
namespace {

constexpr uint32_t kShortKeyBits = 16, kLongKeyBits = 20;
constexpr uint32_t kSplatsPerKey = 4;
constexpr uint32_t kPassBindings = 6;
static_assert(gpu::kSortPasses * gpu::kDigitBits >= kLongKeyBits);
static_assert(gpu::kSortPasses % 2 == 0, "the last pass must write the first buffer of values");

/// The push constants of shaders/SortPass.glsl.
struct PassConstants {
    uint32_t pass;
    uint32_t inputCount;
    uint32_t digitsPerScan;
};

/// As many digits as keep a scan group's rows within one block of the group's size, where the
/// first pass's groups are counted: every later pass has at most as many.
uint32_t digitsPerScanOf(uint32_t inputCount) {
    // No keys count as one group, which avoids a division by zero, and more groups than the group
    // size still leave one digit. If the group size were 256, 10 groups would give 256 / 10 = 25,
    // rounded down to 16 and then capped at kDigits.
    const uint32_t groups = std::max(gpu::groupsOf(gpu::kKeysPerGroup, inputCount), 1u);
    return std::min(std::bit_floor(gpu::kGroupSize / std::min(groups, gpu::kGroupSize)),
                    gpu::kDigits);
}

} // namespace

bool GpuSort::create(const VulkanContext& context, std::string* error) {
    context_ = &context;
    // The three shaders share this layout, so one set bound at the start of a pass serves all its
    // steps.
    std::array<Binding, kPassBindings> bindings;
    bindings.fill({VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT});
    if (!createSetLayout(context, bindings, passSetLayout_) ||
        !createPipelineLayout(context, passSetLayout_.get(),
                              {VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(PassConstants)},
                              passPipelineLayout_)) {
        return fail(error, "sort pipeline layouts");
    }
    const auto createPipeline = [&](ShaderCode code, VulkanHandle<VkPipeline>& out) {
        return context.createComputePipeline(passPipelineLayout_.get(), code, out, error);
    };
    return createPipeline(spirv::kSortHistogramComp, histogramPipeline_) &&
           createPipeline(spirv::kSortScanComp, scanPipeline_) &&
           createPipeline(spirv::kSortScatterComp, scatterPipeline_);
}

// Rounding delays the switch: 300000 splats make 75000 keys, log2 is 16.2 and 16 bits stay, while
// 400000 make 100000, 16.6 rounds to 17 and the keys get 20 bits.
uint32_t GpuSort::keyBitsFor(uint32_t n) {
    const double wanted = std::round(std::log2(std::max(n / kSplatsPerKey, 1u)));
    return wanted > kShortKeyBits ? kLongKeyBits : kShortKeyBits;
}

bool GpuSort::prepare(uint32_t capacity, const Input& input, Workspace& out,
                      std::string* error) const {
    const auto create = [&](uint32_t words, VulkanBuffer& buffer) {
        return context_->createBuffer(
            VkDeviceSize{words} * sizeof(uint32_t),
            VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
            Memory::DeviceLocal, buffer, error);
    };
    // This drops whatever the workspace held, so no frame in flight may still use it. After a
    // failure the workspace is only partly filled and mustn't be recorded.
    out = {};
    out.input_ = input;
    // The totals of the scan groups, and for each digit its count in each group.
    const uint32_t counters = gpu::kDigits * (1 + gpu::groupsOf(gpu::kKeysPerGroup, capacity));
    return create(capacity, out.tempKeys_) && create(capacity, out.values_[0]) &&
           create(capacity, out.values_[1]) && create(counters, out.histogram_) &&
           createSets(out, error);
}

bool GpuSort::createSets(Workspace& work, std::string* error) const {
    const auto sets = static_cast<uint32_t>(work.passSets_.size());
    if (!createDescriptorPool(*context_, sets,
                              {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, sets * kPassBindings}},
                              work.descriptorPool_)) {
        return fail(error, "sort descriptor pool");
    }
    const VkBuffer keys[] = {work.input_.keys, work.tempKeys_.get()};
    // Set 0 goes from the caller's keys and values_[0] to the temporary keys and values_[1], and
    // set 1 goes back. After an even number of passes the result is therefore in values_[0], which
    // order() returns. The list of buffers follows the binding numbers.
    for (uint32_t from = 0; from < sets; ++from) {
        VkDescriptorSet& set = work.passSets_[from];
        if (!allocateSet(*context_, work.descriptorPool_.get(), passSetLayout_.get(), set, error)) {
            return false;
        }
        const uint32_t to = 1 - from;
        writeStorageBuffers(*context_, set, 0,
                            {keys[from], keys[to], work.histogram_.get(), work.values_[from].get(),
                             work.values_[to].get(), work.input_.count});
    }
    return true;
}

void GpuSort::record(VkCommandBuffer commands, const Workspace& work, uint32_t inputCount) const {
    const VkPipelineLayout layout = passPipelineLayout_.get();
    // Every step reads what the one before it wrote, also across passes, so each needs a barrier
    // before its dispatch.
    const auto step = [&](const VulkanHandle<VkPipeline>& pipeline) {
        VulkanContext::barrier(commands, kComputeWrite, kComputeRead | kComputeWrite);
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline.get());
    };
    // The number of keys left after the first pass is known only on the GPU, so pass 0 covers all
    // `inputCount` keys and the later passes take their group count from the caller's indirect
    // buffer.
    const auto dispatchOverKeys = [&](uint32_t pass) {
        if (pass == 0) {
            vkCmdDispatch(commands, gpu::groupsOf(gpu::kKeysPerGroup, inputCount), 1, 1);
        } else {
            vkCmdDispatchIndirect(commands, work.input_.dispatch, work.input_.dispatchOffset);
        }
    };
    // The shaders get the same value by push constant that sizes the scan dispatch below. If the
    // two differed, digits would be left out or summed twice.
    const uint32_t digitsPerScan = digitsPerScanOf(inputCount);
    for (uint32_t pass = 0; pass < gpu::kSortPasses; ++pass) {
        bindSet(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout, work.passSets_[pass % 2]);
        pushConstants(commands, layout, VK_SHADER_STAGE_COMPUTE_BIT,
                      PassConstants{pass, inputCount, digitsPerScan});
        step(histogramPipeline_);
        dispatchOverKeys(pass);
        step(scanPipeline_);
        vkCmdDispatch(commands, gpu::kDigits / digitsPerScan, 1, 1);
        step(scatterPipeline_);
        dispatchOverKeys(pass);
    }
}

} // namespace mrd
