#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "render/CpuOrder.h"
#include "render/DrawList.h"
#include "render/GpuSort.h"
#include "render/MarkerPass.h"
#include "render/RenderTargets.h"
#include "render/SceneBuffers.h"

namespace mrd {

/// A frame is: SH colours where the eye has moved, projection and culling, the depth sort, then one
/// render pass that blends a quad for each visible splat, far to near, and adds the markers.
/// The CPU's share is the same few commands whatever the size of the scene.
class VulkanRenderer final : public Renderer {
public:
    explicit VulkanRenderer(const RendererConfig& config);
    ~VulkanRenderer() override;

    /// After a failure the renderer can only be destroyed.
    bool init(const VulkanDevice& device, std::string* error);

    bool setScene(const SplatSet& splats, const Mat4& model, std::string* error) override;
    bool hasScene() const override { return scene_ != nullptr; }
    bool draw(VkCommandBuffer commands, const FrameTarget& target,
              const FrameParams& params) override;
    void dropTargets() override { targets_.dropFramebuffers(); }
    void setAlphaCutoff(float cutoff) override { config_.alphaCutoff = cutoff; }
    void setSplatLimit(uint32_t n) override;
    bool setDrawList(std::span<const uint32_t> indices) override;
    void setPeripheralCulling(float footprint, float radius) override;
    RendererStats stats() const override;

private:
    struct FrameSlot {
        VkDescriptorSet set = VK_NULL_HANDLE;
        VkBuffer boundOrder = VK_NULL_HANDLE;
    };

    /// Everything that comes and goes with a scene.
    struct Scene {
        SceneFacts facts;
        SceneBuffers buffers;
        GpuSort::Workspace gpuOrder; ///< with the GPU sort, as is the draw list
        DrawList drawList;
        std::optional<CpuOrder> cpuOrder;
        VulkanHandle<VkDescriptorPool> descriptorPool;
        std::vector<FrameSlot> slots;
        uint32_t splatLimit = 0;
        std::optional<Vec3> shEye; ///< where the colours of all active splats were last seen from

        ActiveSplats active() const;
        VkBuffer order() const { return cpuOrder ? cpuOrder->current() : gpuOrder.order(); }
    };

    struct RetiredScene {
        uint64_t freeFromFrame;
        std::unique_ptr<Scene> scene;
    };

    bool checkDevice(std::string* error) const;
    bool createFixedBuffers(std::string* error);
    bool createPipelines(std::string* error);
    bool prime(std::string* error);

    bool createScene(const SplatSet& splats, Scene& scene, std::string* error);
    bool createSceneSets(Scene& scene, std::string* error);
    void retireScene();
    void releaseScene();
    void collectRetired();

    void prepareSlot(uint32_t slot, const RenderRegion& region, const FrameParams& params);
    void recordProjection(VkCommandBuffer commands, uint32_t slot, Vec3 eye);
    void recordSplats(VkCommandBuffer commands, uint32_t slot) const;

    RendererConfig config_;
    VulkanContext context_;
    RenderTargets targets_;

    VkDeviceSize uniformStride_ = 0;
    VulkanBuffer uniformRing_;
    VulkanBuffer quadIndices_;
    VulkanBuffer dummyBuffer_; ///< for bindings that have nothing to hold

    VulkanHandle<VkDescriptorSetLayout> splatSetLayout_;
    VulkanHandle<VkPipelineLayout> splatPipelineLayout_;
    VulkanHandle<VkPipeline> shPipeline_, projectPipeline_, indirectPipeline_, splatPipeline_;
    MarkerPass markers_;
    GpuSort gpuSort_;

    std::unique_ptr<Scene> scene_;
    std::deque<RetiredScene> retired_; ///< oldest first
    uint64_t frameCounter_ = 0;
    bool loggedDirect_ = false;
};

} // namespace mrd
