#include "render/GpuSort.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "base/Text.h"
#include "render/Descriptors.h"
#include "render/ShaderConstants.h"
#include "render/Spirv.h"

namespace mrd {
namespace {

constexpr long kMinKeyBits = 16, kMaxKeyBits = 20;
constexpr uint32_t kSplatsPerKey = 4;
constexpr uint32_t kPassBindings = 6, kLevelBindings = 2;
constexpr Access kCompute = kComputeRead | kComputeWrite;

struct PassConstants {
    uint32_t shift;
    uint32_t groups;
    uint32_t first;
    uint32_t last;
};
static_assert(sizeof(PassConstants) == 16);

bool createLayouts(const VulkanContext& context, uint32_t buffers, uint32_t constantBytes,
                   VulkanHandle<VkDescriptorSetLayout>& setLayout,
                   VulkanHandle<VkPipelineLayout>& pipelineLayout) {
    const std::vector<Binding> bindings(
        buffers, {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT});
    return createSetLayout(context, bindings, setLayout) &&
           createPipelineLayout(context, setLayout.get(),
                                {VK_SHADER_STAGE_COMPUTE_BIT, 0, constantBytes}, pipelineLayout);
}

} // namespace

bool GpuSort::create(const VulkanContext& context, std::string* error) {
    context_ = &context;
    if (!createLayouts(context, kPassBindings, sizeof(PassConstants), passSetLayout_,
                       passPipelineLayout_) ||
        !createLayouts(context, kLevelBindings, sizeof(uint32_t), levelSetLayout_,
                       levelPipelineLayout_)) {
        return fail(error, "sort pipeline layouts");
    }
    const VkPipelineLayout pass = passPipelineLayout_.get(), level = levelPipelineLayout_.get();
    return context.createComputePipeline(pass, spirv::kSortHistogramComp, histogramPipeline_,
                                         error) &&
           context.createComputePipeline(pass, spirv::kSortScatterComp, scatterPipeline_, error) &&
           context.createComputePipeline(level, spirv::kScanUpComp, scanUpPipeline_, error) &&
           context.createComputePipeline(level, spirv::kScanDownComp, scanDownPipeline_, error);
}

uint32_t GpuSort::keyBitsFor(uint32_t n) {
    const long wanted = std::lround(std::log2(std::max(n / kSplatsPerKey, 1u)));
    const auto bits = static_cast<uint32_t>(std::clamp(wanted, kMinKeyBits, kMaxKeyBits));
    return gpu::groupsOf(gpu::kDigitBits, bits) * gpu::kDigitBits;
}

bool GpuSort::prepare(uint32_t capacity, uint32_t keyBits, const Input& input, Workspace& out,
                      std::string* error) const {
    assert(keyBits > 0 && keyBits % gpu::kDigitBits == 0);
    capacity = std::max(capacity, 1u);
    out = {};
    out.input_ = input;
    out.keyBits_ = keyBits;
    out.groups_ = gpu::groupsOf(gpu::kKeysPerGroup, capacity);
    return createBuffers(capacity, out, error) && createSets(out, error);
}

bool GpuSort::createBuffers(uint32_t capacity, Workspace& work, std::string* error) const {
    const auto create = [&](uint32_t words, VulkanBuffer& out) {
        return context_->createBuffer(VkDeviceSize{words} * sizeof(uint32_t),
                                      VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                          VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                          VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                      Memory::DeviceLocal, out, error);
    };
    uint32_t counters = work.groups_ * gpu::kDigits;
    if (!create(capacity, work.tempKeys_) || !create(capacity, work.values_[0]) ||
        !create(capacity, work.values_[1]) || !create(counters, work.histogram_)) {
        return false;
    }
    // Each level sums the blocks of the one before, until a single block holds everything.
    do {
        Workspace::ScanLevel& level = work.levels_.emplace_back();
        level.count = counters;
        level.blocks = counters = gpu::groupsOf(gpu::kScanBlock, counters);
        if (!create(level.blocks, level.sums)) return false;
    } while (counters > 1);
    return true;
}

bool GpuSort::createSets(Workspace& work, std::string* error) const {
    const uint32_t passes = work.keyBits_ / gpu::kDigitBits;
    const auto levels = static_cast<uint32_t>(work.levels_.size());
    if (!createDescriptorPool(
            *context_, passes + levels,
            {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, passes * kPassBindings + levels * kLevelBindings}},
            work.descriptorPool_)) {
        return fail(error, "sort descriptor pool");
    }
    const VkDescriptorPool pool = work.descriptorPool_.get();

    // Keys alternate from the input on, values back from the output.
    const VkBuffer keys[] = {work.input_.keys, work.tempKeys_.get()};
    work.passSets_.resize(passes);
    for (uint32_t pass = 0; pass < passes; ++pass) {
        VkDescriptorSet& set = work.passSets_[pass];
        if (!allocateSet(*context_, pool, passSetLayout_.get(), set, error)) return false;
        const uint32_t left = passes - pass;
        writeStorageBuffers(
            *context_, set, 0,
            {keys[pass % 2], keys[(pass + 1) % 2], work.histogram_.get(),
             work.values_[left % 2].get(), work.values_[(left - 1) % 2].get(), work.input_.count});
    }

    VkBuffer scanned = work.histogram_.get();
    for (Workspace::ScanLevel& level : work.levels_) {
        if (!allocateSet(*context_, pool, levelSetLayout_.get(), level.set, error)) return false;
        writeStorageBuffers(*context_, level.set, 0, {scanned, level.sums.get()});
        scanned = level.sums.get();
    }
    return true;
}

void GpuSort::record(VkCommandBuffer commands, const Workspace& work) const {
    for (uint32_t pass = 0; pass < work.passSets_.size(); ++pass) {
        // The scan covers the whole capacity, so groups that don't run must count as empty.
        vkCmdFillBuffer(commands, work.histogram_.get(), 0, VK_WHOLE_SIZE, 0);
        VulkanContext::barrier(commands, kComputeWrite | kTransferWrite, kCompute);

        recordKeyPass(commands, histogramPipeline_.get(), work, pass);
        VulkanContext::barrier(commands, kComputeWrite, kCompute);
        recordScan(commands, work);
        recordKeyPass(commands, scatterPipeline_.get(), work, pass);
        VulkanContext::barrier(commands, kCompute, kCompute | kTransferWrite);
    }
}

void GpuSort::recordKeyPass(VkCommandBuffer commands, VkPipeline pipeline, const Workspace& work,
                            uint32_t pass) const {
    const PassConstants constants{.shift = pass * gpu::kDigitBits,
                                  .groups = work.groups_,
                                  .first = pass == 0,
                                  .last = pass + 1 == work.passSets_.size()};
    const VkPipelineLayout layout = passPipelineLayout_.get();
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    bindSet(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout, work.passSets_[pass]);
    pushConstants(commands, layout, VK_SHADER_STAGE_COMPUTE_BIT, constants);
    vkCmdDispatchIndirect(commands, work.input_.dispatch, work.input_.dispatchOffset);
}

void GpuSort::recordScan(VkCommandBuffer commands, const Workspace& work) const {
    const auto dispatch = [&](const Workspace::ScanLevel& level) {
        const VkPipelineLayout layout = levelPipelineLayout_.get();
        bindSet(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout, level.set);
        pushConstants(commands, layout, VK_SHADER_STAGE_COMPUTE_BIT, level.count);
        vkCmdDispatch(commands, level.blocks, 1, 1);
        VulkanContext::barrier(commands, kComputeWrite, kCompute);
    };
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, scanUpPipeline_.get());
    std::for_each(work.levels_.begin(), work.levels_.end(), dispatch);
    // The top level is one block, with nothing before it to add.
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, scanDownPipeline_.get());
    std::for_each(work.levels_.rbegin() + 1, work.levels_.rend(), dispatch);
}

} // namespace mrd
