// The linker routes some Vulkan calls through this file, which makes them fail one at a time.

#include <set>

#include "render/GpuTest.h"
#include "render/HomeRenderer.h"
#include "render/SrgbResolve.h"
#include "scenes/SeededScene.h"
#include "support/LogCapture.h"

namespace {

// The number of wrapped calls that still go through before one fails. At -1 nothing fails, and the
// failing call itself brings the counter back to -1, so one arming causes one failure.
int callsBeforeFailure = -1;

template <class... Arguments>
VkResult unlessFailing(VkResult (*call)(Arguments...), Arguments... arguments) {
    // Starting from 2, the first call leaves 1, the second leaves 0, and the third finds 0, fails
    // and leaves -1. The first condition keeps a disarmed counter from being decremented further.
    const bool fails = callsBeforeFailure >= 0 && callsBeforeFailure-- == 0;
    // A failing call doesn't reach the driver, so it creates nothing and leaves its output handle
    // unwritten.
    return fails ? VK_ERROR_OUT_OF_DEVICE_MEMORY : call(arguments...);
}

} // namespace

// Relies on the linker's --wrap option, which sends calls of a wrapped name to __wrap_ and
// resolves __real_ to the original. Both need C linkage to match those symbol names. The parameter
// list is passed in its own parentheses so that its commas don't split the macro's arguments.
#define FAILING(call, parameters, ...)                    \
    extern "C" VkResult __real_##call parameters;         \
    extern "C" VkResult __wrap_##call parameters {        \
        return unlessFailing(__real_##call, __VA_ARGS__); \
    }
#define FAILING_CREATE(call, Info, Handle)                                                         \
    FAILING(call, (VkDevice d, const Info* i, const VkAllocationCallbacks* a, Handle* h), d, i, a, \
            h)

// clang-format off
FAILING_CREATE(vkAllocateMemory, VkMemoryAllocateInfo, VkDeviceMemory)
FAILING_CREATE(vkCreateFramebuffer, VkFramebufferCreateInfo, VkFramebuffer)
FAILING_CREATE(vkCreateRenderPass, VkRenderPassCreateInfo, VkRenderPass)
FAILING(vkAllocateDescriptorSets,
        (VkDevice d, const VkDescriptorSetAllocateInfo* i, VkDescriptorSet* s), d, i, s)
FAILING(vkBeginCommandBuffer, (VkCommandBuffer c, const VkCommandBufferBeginInfo* i), c, i)
FAILING(vkBindBufferMemory, (VkDevice d, VkBuffer b, VkDeviceMemory m, VkDeviceSize o), d, b, m, o)
FAILING(vkEndCommandBuffer, (VkCommandBuffer c), c)
FAILING(vkResetFences, (VkDevice d, uint32_t n, const VkFence* f), d, n, f)
// clang-format on

namespace mrd::test {
namespace {

using testing::HasSubstr;
using testing::IsSupersetOf;
using FailureTest = GpuTest;

/// Fails each call of `work` in turn, expects it to notice every time, and returns its errors.
std::set<std::string> errorsOf(const std::function<bool(std::string* error)>& work) {
    std::set<std::string> errors;
    // Work that makes three wrapped calls is run four times: runs 0, 1 and 2 each fail one call,
    // and run 3 ends with the counter at 0, which shows that there was no fourth call to fail. The
    // work must therefore make the same calls on each run until one fails.
    for (int failing = 0;; ++failing) {
        std::string error;
        callsBeforeFailure = failing;
        const bool succeeded = work(&error);
        // A negative counter means that the chosen call was reached and failed. The exchange also
        // disarms it, so nothing outside the work can fail.
        const bool reached = std::exchange(callsBeforeFailure, -1) < 0;
        // The work must succeed exactly when no call was failed: success after a failure means an
        // ignored result, and failure without one has some other cause.
        EXPECT_NE(succeeded, reached) << "call " << failing << ": " << error;
        if (!reached) return errors;
        errors.insert(error);
    }
}

std::string outOfMemoryIn(const std::string& call) {
    return call + ": VK_ERROR_OUT_OF_DEVICE_MEMORY (-2)";
}

TEST_F(FailureTest, AFailedSetUpSaysWhyAndLeaksNothing) {
    // Further messages are allowed here, while the last expectation in this test lists them all.
    // Leaks show as validation findings when the fixture destroys its device.
    EXPECT_THAT(
        errorsOf([&](std::string* error) {
            return createVulkanRenderer(device(), {}, error) != nullptr;
        }),
        IsSupersetOf<std::string>(
            {outOfMemoryIn("vkAllocateMemory"), outOfMemoryIn("vkBindBufferMemory"),
             outOfMemoryIn("vkBeginCommandBuffer"), outOfMemoryIn("vkEndCommandBuffer"),
             outOfMemoryIn("vkResetFences"), "graphics pipeline: VK_ERROR_INITIALIZATION_FAILED"}));
    EXPECT_THAT(errorsOf([&](std::string* error) {
                    return createVulkanHome(device(), SrgbResolve::kFormat, 2, 3, false, error) !=
                           nullptr;
                }),
                IsSupersetOf({"image memory", "home descriptor set",
                              "home pipeline: VK_ERROR_INITIALIZATION_FAILED"}));
    EXPECT_THAT(errorsOf([&](std::string* error) {
                    // A temporary gives each attempt a fresh object, and whatever a failed
                    // create() left in it is released before the next. The expected messages stand
                    // in sorted order because they come from a std::set.
                    return SrgbResolve().create(device(), 8, 8, VK_FORMAT_B8G8R8A8_SRGB, error);
                }),
                testing::ElementsAre(
                    "sRGB resolve: image memory", "sRGB resolve: vkAllocateDescriptorSets",
                    "sRGB resolve: vkAllocateMemory",
                    "sRGB resolve: " + outOfMemoryIn("vkBeginCommandBuffer"),
                    "sRGB resolve: vkCreateFramebuffer", "sRGB resolve: vkCreateRenderPass",
                    "sRGB resolve: " + outOfMemoryIn("vkEndCommandBuffer"),
                    "sRGB resolve: " + outOfMemoryIn("vkResetFences")));
}

TEST_F(FailureTest, AFailedUploadLeavesNoSceneAndAWorkingRenderer) {
    const SplatSet set = scenes::makeSeededScene({.splats = 100, .shBands = 1});
    const FrameParams params = eyesAt(scenes::kSeededSceneCentre + Vec3{0, 0, 2});
    for (const SortMode mode : {SortMode::Gpu, SortMode::Cpu}) {
        EyeRing ring(device(), {});
        const auto renderer = makeRenderer({.sortMode = mode});
        EXPECT_THAT(errorsOf([&](std::string* error) {
                        const bool uploaded = renderer->setScene(set, {}, error);
                        // Checked after each attempt, so that a failed upload can't pass for a
                        // loaded scene. The last attempt succeeds, which leaves the same renderer
                        // with a scene to draw below.
                        EXPECT_EQ(renderer->hasScene(), uploaded);
                        return uploaded;
                    }),
                    testing::Contains(outOfMemoryIn("vkAllocateDescriptorSets")));
        EXPECT_GT(ring.shoot(frameOf(*renderer, params)).at(32, 32)[2], 50);
    }
}

TEST_F(FailureTest, ADrawWithoutAFramebufferRecordsNothingAndSaysSo) {
    const LogCapture log;
    EyeRing ring(device(), {});
    const auto renderer = makeRenderer();
    const auto home = createVulkanHome(device(), SrgbResolve::kFormat, 2, 3, false, nullptr);
    ring.shoot([&](VkCommandBuffer commands, const FrameTarget& target) {
        // Zero fails the very next wrapped call, the first that draw() makes. It has to be armed
        // again for the second renderer, since the failure disarms it.
        callsBeforeFailure = 0;
        EXPECT_FALSE(renderer->draw(commands, target, eyesAt({})));
        callsBeforeFailure = 0;
        EXPECT_FALSE(home->draw(commands, target, eyesAt({}), {}));
        // With the counter back at -1, both must now draw into the same command buffer, so a
        // failed draw may not leave it or the renderer unusable.
        return home->draw(commands, target, eyesAt({}), {}) &&
               renderer->draw(commands, target, eyesAt({}));
    });
    EXPECT_THAT(log.text(), HasSubstr("E no framebuffer for the frame target\n"));
    EXPECT_THAT(log.text(), HasSubstr("E Home: no depth buffer: image memory\n"));
}

} // namespace
} // namespace mrd::test
