#pragma once

#include <array>
#include <optional>
#include <vector>

#include "app/Xr.h"
#include "base/Clock.h"
#include "render/Renderer.h"
#include "render/VulkanHandle.h"

// The application's records of the headset and the GPU. Within each, a handle is declared after
// what it was made from, and so goes first.
namespace quest {

struct DestroyVulkanRoot {
    void operator()(VkInstance instance) const { vkDestroyInstance(instance, nullptr); }
    void operator()(VkDevice device) const { vkDestroyDevice(device, nullptr); }
};

/// The Vulkan device, made through the runtime.
struct GpuState {
    mrd::Owned<VkInstance, DestroyVulkanRoot> instance;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    mrd::Owned<VkDevice, DestroyVulkanRoot> device;
    uint32_t queueFamily = 0;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t timestampBits = 0; ///< of that queue's timestamps; 0 when it has none
    bool densityMapsPossible = false;
    bool failed = false; ///< beyond recovery: the program ends

    mrd::VulkanDevice lend() const {
        return {instance.get(), physicalDevice, device.get(), queueFamily, queue};
    }
};

/// The optional extensions in use. Each has all of its functions.
struct XrExtensions {
    bool formatList = false;
    bool refreshRate = false;
    bool performanceSettings = false;
    bool timeConversion = false;
    bool boundaryVisibility = false;
    bool foveation = false;
    bool foveationOnVulkan = false;
};

struct XrFunctions {
    PFN_xrGetVulkanGraphicsRequirements2KHR getGraphicsRequirements = nullptr;
    PFN_xrCreateVulkanInstanceKHR createVulkanInstance = nullptr;
    PFN_xrGetVulkanGraphicsDevice2KHR getGraphicsDevice = nullptr;
    PFN_xrCreateVulkanDeviceKHR createVulkanDevice = nullptr;
    PFN_xrEnumerateDisplayRefreshRatesFB enumerateRefreshRates = nullptr;
    PFN_xrGetDisplayRefreshRateFB getRefreshRate = nullptr;
    PFN_xrRequestDisplayRefreshRateFB requestRefreshRate = nullptr;
    PFN_xrPerfSettingsSetPerformanceLevelEXT setPerformanceLevel = nullptr;
    PFN_xrVoidFunction convertTime = nullptr; ///< for the host's XrClock to call
    boundary::RequestFunction requestBoundaryVisibility = nullptr;
    PFN_xrCreateFoveationProfileFB createFoveationProfile = nullptr;
    PFN_xrDestroyFoveationProfileFB destroyFoveationProfile = nullptr;
    PFN_xrUpdateSwapchainFB updateSwapchain = nullptr;
};

struct XrState {
    OwnedInstance instance;
    XrExtensions has;
    XrFunctions call;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    XrEnvironmentBlendMode blendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;

    OwnedSession session;
    XrSessionState state = XR_SESSION_STATE_UNKNOWN;
    bool running = false; ///< between xrBeginSession and xrEndSession
    bool lost = false;    ///< the session or the instance is gone for good: the program ends

    OwnedSpace appSpace;     ///< the play space: STAGE where the runtime has one, else LOCAL
    bool stageSpace = false; ///< it is STAGE, so its floor lies at height 0
    OwnedSpace viewSpace;

    boundary::Visibility boundaryVisibility = boundary::Visibility::Unknown;
    mrd::Clock::time_point boundaryRetry;

    bool focused() const { return state == XR_SESSION_STATE_FOCUSED; }
};

struct SwapchainFormat {
    VkFormat image = VK_FORMAT_UNDEFINED;
    VkFormat view = VK_FORMAT_UNDEFINED;
    bool transferWrites = false; ///< the images can be cleared without a render pass
};

struct EyeImage {
    VkImage image = VK_NULL_HANDLE;
    mrd::VulkanHandle<VkImageView> view;
    mrd::VulkanHandle<VkImageView> densityView; ///< only with density maps
};

/// The one swapchain, whose images hold the two eyes as layers.
struct EyeSwapchain {
    uint32_t width = 0;
    uint32_t height = 0;
    OwnedSwapchain swapchain;
    SwapchainFormat format;
    std::vector<EyeImage> images;
    bool densityMaps = false;
    std::optional<uint32_t> acquired; ///< an image acquired but not yet successfully waited for
};

inline constexpr uint32_t kFramesInFlight = 3;

/// What each frame in flight records into, reused once its fence has signalled.
struct FrameRing {
    /// A slot's timestamp queries: around the whole frame, then the splat renderer's own.
    enum Query : uint32_t { Start, End, FirstDraw };
    static constexpr uint32_t kQueriesPerSlot = FirstDraw + uint32_t(mrd::kDrawTimestamps);

    struct Slot {
        VkCommandBuffer commands = VK_NULL_HANDLE;
        mrd::VulkanHandle<VkFence> fence;
        uint32_t firstQuery = 0;
        bool timestampsPending = false;
    };

    mrd::VulkanHandle<VkCommandPool> commandPool;
    mrd::VulkanHandle<VkQueryPool> timestamps; ///< empty on a GPU without them
    double msPerTick = 0;
    uint64_t tickMask = 0;
    std::array<Slot, kFramesInFlight> slots;
    uint64_t frameCounter = 0;
};

/// The frame under way.
struct FrameState {
    /// Answered by xrWaitFrame and not yet begun. A second wait would block until it is.
    std::optional<XrFrameState> waited;
    /// The previous frame's until this one begins; 0 before a session's first.
    XrTime displayTime = 0;
    float dt = 0; ///< seconds since the previous frame, capped
    std::optional<mrd::Clock::time_point> start;
    std::vector<const XrCompositionLayerBaseHeader*> layers;
};

} // namespace quest
