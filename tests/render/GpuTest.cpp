/*
 * Gives the GPU tests their renderer and their draw callback, and checks that the validation they
 * depend on does report a hazard.
 */
#include "render/GpuTest.h"

namespace mrd::test {

std::unique_ptr<Renderer> GpuTest::makeRenderer(const RendererConfig& config) const {
    std::string error;
    auto renderer = createVulkanRenderer(device(), config, &error);
    require(renderer != nullptr, error);
    return renderer;
}

EyeRing::Draw frameOf(Renderer& renderer, const FrameParams& params) {
    // The renderer is held by reference and must outlive the callback, while the parameters are
    // copied, so a temporary will do.
    return [&renderer, params](VkCommandBuffer commands, const FrameTarget& target) {
        const bool drawn = renderer.draw(commands, target, params);
        EXPECT_TRUE(drawn);
        return drawn;
    };
}

namespace {

// Without the layer, every other test here would pass unchecked.
TEST(Validation, FindsAMissingBarrier) {
    std::string findings;
    // The findings are collected here instead of failing the test. The string is declared before
    // the device because the callback may still run during the device's destruction.
    const HeadlessGpu gpu([&](const char* finding) { findings += finding; });
    VulkanContext context;
    VulkanBuffer buffer;
    ASSERT_TRUE(context.init(gpu.handles(), nullptr));
    ASSERT_TRUE(context.createBuffer(0, VK_BUFFER_USAGE_TRANSFER_DST_BIT, Memory::DeviceLocal,
                                     buffer, nullptr));
    const VkCommandBuffer commands = context.beginOneShot(nullptr);
    vkCmdFillBuffer(commands, buffer.get(), 0, VK_WHOLE_SIZE, 0);
    // Both fills write the same range with no barrier between them, which is the hazard expected
    // below.
    vkCmdFillBuffer(commands, buffer.get(), 0, VK_WHOLE_SIZE, 1);
    ASSERT_TRUE(context.endOneShot(commands, nullptr));
    EXPECT_THAT(findings, testing::HasSubstr("WRITE-AFTER-WRITE"));
}

} // namespace
} // namespace mrd::test
