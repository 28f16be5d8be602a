/*
 * Draws both eyes into one layered swapchain image and describes the result as projection views
 * for the compositor. createRenderers settles the colour format before it makes the renderers,
 * since both draw in it. renderProjection then takes a frame through its steps: locate the eyes,
 * wait for a ring slot, acquire an image, record and submit, release the image. A slot's fence
 * guards its command buffer and its queries, so GPU times are read only when the slot comes round
 * again.
 */
#include "app/XrApp.h"

#include <cmath>

#include "base/Log.h"
#include "render/VulkanContext.h"

namespace quest {
namespace {

// OpenXR measures in metres, so these are 5 cm and 1 km.
constexpr float kNearPlane = 0.05f;
constexpr float kFarPlane = 1000;

// The grey behind a scene, as stored in the image. An sRGB target encodes what it is given.
std::array<float, 4> backgroundFor(VkFormat format) {
    constexpr float kStored = 0.12f;
    // This is the sRGB decoding curve: 0.12 becomes about 0.0134, which the target encodes back to
    // 0.12. Other formats store 0.12 as it is.
    const float grey =
        mrd::isSrgbFormat(format) ? std::pow((kStored + 0.055f) / 1.055f, 2.4f) : kStored;
    return {grey, grey, grey, 1};
}

// The eyes as seen from a world in which the play space lies at `origin`.
mrd::FrameParams frameParams(std::span<const XrView, kEyeCount> eyes,
                             const mrd::nav::PlayOrigin& origin) {
    const mrd::Mat4 playFromWorld = origin.playFromWorld();
    mrd::FrameParams params;
    for (uint32_t i = 0; i < kEyeCount; ++i) {
        const mrd::Pose pose = toPose(eyes[i].pose);
        const XrFovf& fov = eyes[i].fov;
        // Read the product from right to left: a world point goes into the play space first, then
        // into the eye's space.
        params.eyes[i] = {
            .view = multiply(viewFromPose(pose.orientation, pose.position), playFromWorld),
            .projection = mrd::projectionFromFov(fov.angleLeft, fov.angleRight, fov.angleUp,
                                                 fov.angleDown, kNearPlane, kFarPlane),
        };
    }
    // The point midway between the eyes, in world space. recordScene picks detail from it and
    // recordHome builds the home space's parameters with it.
    params.eye =
        origin.toWorld(lerp(toPose(eyes[0].pose).position, toPose(eyes[1].pose).position, 0.5f));
    return params;
}

void recordClear(VkCommandBuffer commands, VkImage image, VkFormat format) {
    const auto colour = std::bit_cast<VkClearColorValue>(backgroundFor(format));
    // Starting from the undefined layout discards the old pixels, which is fine because the clear
    // covers the whole image. The second barrier leaves it in the attachment layout, the same one
    // the resolve is given for its output.
    mrd::VulkanContext::imageBarrier(
        commands, image, {VK_IMAGE_LAYOUT_UNDEFINED, mrd::kColourWrite}, mrd::kImageTransferTarget);
    vkCmdClearColorImage(commands, image, mrd::kImageTransferTarget.layout, &colour, 1,
                         &mrd::kWholeColourImage);
    mrd::VulkanContext::imageBarrier(commands, image, mrd::kImageTransferTarget,
                                     mrd::kImageAttachment);
}

} // namespace

bool XrApp::createCommandResources() {
    VkDevice device = gpu_.device.get();
    // vkResetCommandBuffer in recordAndSubmit needs this flag to reset one slot's buffer without
    // touching the rest of the pool.
    if (!checkVk(mrd::createHandle(device, ring_.commandPool,
                                   {.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                                    .queueFamilyIndex = gpu_.queueFamily}),
                 "vkCreateCommandPool")) {
        return false;
    }
    const VkCommandBufferAllocateInfo oneBuffer{
        .sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
        .commandPool = ring_.commandPool.get(),
        .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
        .commandBufferCount = 1,
    };
    for (uint32_t i = 0; i < kFramesInFlight; ++i) {
        FrameRing::Slot& slot = ring_.slots[i];
        // Each slot has its own run of queries: slot 0 starts at 0, slot 1 at kQueriesPerSlot, so
        // frames in flight don't overwrite each other's times.
        slot.firstQuery = i * FrameRing::kQueriesPerSlot;
        if (!checkVk(vkAllocateCommandBuffers(device, &oneBuffer, &slot.commands),
                     "vkAllocateCommandBuffers") ||
            !checkVk(mrd::createHandle(device, slot.fence, {.flags = VK_FENCE_CREATE_SIGNALED_BIT}),
                     "vkCreateFence")) {
            return false;
        }
    }
    // Timestamps are optional. Without them the pool stays null, and recordAndSubmit tests for
    // that before writing any.
    if (!createTimestampPool()) mrd::logWarning("No GPU timestamps: frameCost leaves out GPU time");
    return true;
}

bool XrApp::createTimestampPool() {
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(gpu_.physicalDevice, &properties);
    // Zero valid bits means the queue can't write timestamps. Leaving here also keeps the shift
    // below from being by 64 bits, which is undefined.
    if (gpu_.timestampBits == 0 || !(properties.limits.timestampPeriod > 0)) return false;

    // timestampPeriod is in nanoseconds per tick. At 50 ns, msPerTick is 0.00005, so 20,000 ticks
    // make 1 ms.
    ring_.msPerTick = properties.limits.timestampPeriod * 1e-6;
    ring_.tickMask = UINT64_MAX >> (64 - gpu_.timestampBits);
    return mrd::createHandle(gpu_.device.get(), ring_.timestamps,
                             {.queryType = VK_QUERY_TYPE_TIMESTAMP,
                              .queryCount = kFramesInFlight * FrameRing::kQueriesPerSlot}) ==
           VK_SUCCESS;
}

void XrApp::createRenderers() {
    // Must come first: both renderers below are built for the format chosen here.
    chooseColourPath();

    std::string error;
    const mrd::RendererConfig settings{
        .colourFormat = renderers_.format,
        .views = kEyeCount,
        .sortMode = config_.sort,
        .framesInFlight = kFramesInFlight,
        .densityMap = eyes_.densityMaps,
    };
    renderers_.scene = mrd::createVulkanRenderer(gpu_.lend(), settings, &error);
    if (renderers_.scene) {
        mrd::logInfo("Renderer ready (%s sort)", sortModeName(config_.sort));
    } else {
        mrd::logError("Renderer unavailable: %s. The eyes are cleared to grey.", error.c_str());
    }

    renderers_.home = mrd::createVulkanHome(gpu_.lend(), renderers_.format, kEyeCount,
                                            kFramesInFlight, eyes_.densityMaps, &error);
    if (!renderers_.home)
        mrd::logWarning("No home space (menus over passthrough instead): %s", error.c_str());
}

void XrApp::chooseColourPath() {
    // The format drawn in unless a resolve is made, so the early returns below leave it matching
    // the eye views.
    renderers_.format = eyes_.format.view;
    if (eyes_.format.view != eyes_.format.image) {
        mrd::logInfo("Colour path: UNORM views on sRGB eye images (matches the web viewer)");
    }
    if (!mrd::isSrgbFormat(eyes_.format.view)) return;

    std::string error;
    auto resolve = std::make_unique<mrd::SrgbResolve>();
    if (!resolve->create(gpu_.lend(), eyes_.width, eyes_.height, eyes_.format.image, &error)) {
        mrd::logWarning("Colour path: straight into sRGB views, so colours wash out (%s)",
                        error.c_str());
        return;
    }
    // The format changes only once the resolve exists, since recordContent picks the target by
    // whether there is a resolve.
    renderers_.resolve = std::move(resolve);
    renderers_.format = mrd::SrgbResolve::kFormat;
    mrd::logInfo(
        "Colour path: drawn in UNORM, resolved into the sRGB eye images (matches the web viewer)");
}

// On false the views are left untouched and must not be submitted. The eyes are located and the
// slot reclaimed before an image is acquired, so a failure there leaves no image held.
bool XrApp::renderProjection(XrTime time, ProjectionViews& views, Content content) {
    const std::optional<EyeViews> eyes = locateEyes(time);
    // frameCounter moves on only in recordAndSubmit, so a frame given up before that point uses
    // the same slot again.
    FrameRing::Slot& slot = ring_.slots[ring_.frameCounter % kFramesInFlight];
    if (!eyes || !reclaimSlot(slot)) return false;

    const EyeImage* image = acquireEyeImage();
    if (!image) return false;
    const std::optional<mrd::RenderRegion> drawn = recordAndSubmit(slot, *image, *eyes, content);
    // Released even when drawing failed, or the image would stay acquired. It comes after the
    // submit because the runtime may read the image once it is released.
    const XrSwapchainImageReleaseInfo release{.type = XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO};
    checkXr(xrReleaseSwapchainImage(eyes_.swapchain.get(), &release), "xrReleaseSwapchainImage");
    if (!drawn) return false;

    const XrRect2Di rectangle{{int32_t(drawn->x), int32_t(drawn->y)},
                              {int32_t(drawn->width), int32_t(drawn->height)}};
    // The compositor reprojects from the pose and field of view given here, so they must be the
    // ones the image was drawn with. Both eyes use the same rectangle, each in its own array
    // layer.
    for (uint32_t i = 0; i < kEyeCount; ++i) {
        views[i] = {
            .type = XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW,
            .pose = (*eyes)[i].pose,
            .fov = (*eyes)[i].fov,
            .subImage = {.swapchain = eyes_.swapchain.get(),
                         .imageRect = rectangle,
                         .imageArrayIndex = i},
        };
        bench_.eyeFovs[i] = views[i].fov;
    }
    return true;
}

std::optional<XrApp::EyeViews> XrApp::locateEyes(XrTime time) {
    const XrViewLocateInfo info{
        .type = XR_TYPE_VIEW_LOCATE_INFO,
        .viewConfigurationType = kStereo,
        .displayTime = time,
        .space = xr_.appSpace.get(),
    };
    XrViewState state{.type = XR_TYPE_VIEW_STATE};
    EyeViews eyes;
    eyes.fill({.type = XR_TYPE_VIEW});
    uint32_t count = 0;
    // xrLocateViews can succeed without a usable pose, so the valid bits are checked too. The
    // tracked bits aren't asked for, so a pose the runtime only estimates is accepted.
    const bool located =
        checkXr(xrLocateViews(xr_.session.get(), &info, &state, kEyeCount, &count, eyes.data()),
                "xrLocateViews") &&
        count == kEyeCount &&
        hasAll(state.viewStateFlags,
               XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT);
    return located ? std::optional(eyes) : std::nullopt;
}

// Once the fence has signalled, the GPU is done with the slot's commands and queries. The old
// times must be read here, before recordAndSubmit resets the queries; the exchange makes sure they
// are read once.
bool XrApp::reclaimSlot(FrameRing::Slot& slot) {
    VkFence fence = slot.fence.get();
    if (!checkVk(vkWaitForFences(gpu_.device.get(), 1, &fence, VK_TRUE, UINT64_MAX),
                 "vkWaitForFences")) {
        gpu_.failed = true;
        return false;
    }
    if (std::exchange(slot.timestampsPending, false)) readTimestamps(slot);
    return true;
}

// The slot's fence has signalled, so this never waits. Only a scene's frame has the later queries.
void XrApp::readTimestamps(const FrameRing::Slot& slot) {
    uint64_t ticks[FrameRing::kQueriesPerSlot];
    const auto read = [&](uint32_t first, uint32_t count) {
        return vkGetQueryPoolResults(gpu_.device.get(), ring_.timestamps.get(),
                                     slot.firstQuery + first, count, count * sizeof(uint64_t),
                                     ticks + first, sizeof(uint64_t),
                                     VK_QUERY_RESULT_64_BIT) == VK_SUCCESS;
    };
    // Time from the query before. The mask handles a counter that wraps: with 36 valid bits, going
    // from 2^36 - 10 to 5 gives 15 ticks. The total therefore needs End to come right after Start.
    const auto msUpTo = [&](uint32_t query) {
        return double((ticks[query] - ticks[query - 1]) & ring_.tickMask) * ring_.msPerTick;
    };

    if (!read(FrameRing::Start, FrameRing::FirstDraw)) return;
    GpuTimes times{.totalMs = msUpTo(FrameRing::End)};
    timing_.profile.addGpuMs(times.totalMs);
    if (bench_.phase != BenchPhase::Measuring) return;

    constexpr uint32_t kDraw = FrameRing::FirstDraw;
    // Grey and home frames reset these queries but never write them. The read then fails instead
    // of waiting, and the three stage times keep their defaults.
    if (read(kDraw, mrd::kDrawTimestamps)) {
        times.projectMs = msUpTo(kDraw + mrd::kTimestampProjected);
        times.sortMs = msUpTo(kDraw + mrd::kTimestampSorted);
        times.drawMs = msUpTo(kDraw + mrd::kTimestampDrawn);
    }
    bench_.stats.addGpuTimes(times);
}

// An image whose wait fails stays acquired, and the next frame waits for that same one.
const EyeImage* XrApp::acquireEyeImage() {
    XrSwapchain swapchain = eyes_.swapchain.get();
    if (!eyes_.acquired) {
        const XrSwapchainImageAcquireInfo info{.type = XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO};
        uint32_t index = 0;
        if (!checkXr(xrAcquireSwapchainImage(swapchain, &info, &index),
                     "xrAcquireSwapchainImage")) {
            return nullptr;
        }
        eyes_.acquired = index;
    }
    const XrSwapchainImageWaitInfo info{.type = XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO,
                                        .timeout = XR_INFINITE_DURATION};
    const XrResult result = xrWaitSwapchainImage(swapchain, &info);
    // XR_TIMEOUT_EXPIRED is a success code in OpenXR, so it needs its own test.
    if (!checkXr(result, "xrWaitSwapchainImage") || result == XR_TIMEOUT_EXPIRED) return nullptr;
    // Taking the index also clears it, so the next call acquires a new image. From here
    // renderProjection has to release this one.
    return &eyes_.images[*std::exchange(eyes_.acquired, std::nullopt)];
}

std::optional<mrd::RenderRegion> XrApp::recordAndSubmit(FrameRing::Slot& slot,
                                                        const EyeImage& image, const EyeViews& eyes,
                                                        Content content) {
    const VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                         .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
    if (!checkVk(vkResetCommandBuffer(slot.commands, 0), "vkResetCommandBuffer") ||
        !checkVk(vkBeginCommandBuffer(slot.commands, &begin), "vkBeginCommandBuffer")) {
        return std::nullopt;
    }
    VkQueryPool pool = ring_.timestamps.get();
    if (pool) {
        // Queries have to be reset before they are written again, and outside a render pass, so
        // this stands ahead of all drawing.
        vkCmdResetQueryPool(slot.commands, pool, slot.firstQuery, FrameRing::kQueriesPerSlot);
        vkCmdWriteTimestamp(slot.commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, pool,
                            slot.firstQuery + FrameRing::Start);
    }
    // When this gives none, the commands are still ended and submitted, so the fence and the
    // timestamps work as usual. Only the caller learns that there is no picture.
    const std::optional<mrd::RenderRegion> drawn = recordContent(slot, image, eyes, content);
    if (pool) {
        vkCmdWriteTimestamp(slot.commands, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, pool,
                            slot.firstQuery + FrameRing::End);
    }
    if (!checkVk(vkEndCommandBuffer(slot.commands), "vkEndCommandBuffer")) return std::nullopt;

    ++ring_.frameCounter;
    VkFence fence = slot.fence.get();
    const VkSubmitInfo submit{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                              .commandBufferCount = 1,
                              .pCommandBuffers = &slot.commands};
    // The fence is reset only now, so a frame given up earlier leaves it signalled for the next
    // wait. If the submit fails after the reset, nothing will signal the fence again, hence
    // gpu_.failed.
    if (!checkVk(vkResetFences(gpu_.device.get(), 1, &fence), "vkResetFences") ||
        !checkVk(vkQueueSubmit(gpu_.queue, 1, &submit, fence), "vkQueueSubmit")) {
        gpu_.failed = true;
        return std::nullopt;
    }
    slot.timestampsPending = pool != VK_NULL_HANDLE;
    return drawn;
}

// Gives the part of the eye image that now holds the content; none when it wasn't written.
std::optional<mrd::RenderRegion> XrApp::recordContent(const FrameRing::Slot& slot,
                                                      const EyeImage& image, const EyeViews& eyes,
                                                      Content content) {
    mrd::FrameTarget target{.image = image.image,
                            .view = image.view.get(),
                            .width = eyes_.width,
                            .height = eyes_.height};
    if (content == Content::Grey) {
        // A clear writes to the image itself, not through a view, so the grey follows the image's
        // format even where the views are UNORM.
        recordClear(slot.commands, image.image, eyes_.format.image);
        return mrd::renderRegion(target);
    }

    mrd::SrgbResolve* resolve = renderers_.resolve.get();
    // This replaces the whole target, so the density map and the region have to be set after it.
    if (resolve) target = resolve->frameTarget();
    target.densityMap = image.densityView.get();
    // Only a scene is drawn at the reduced viewport scale; the home space keeps the full size.
    if (content == Content::Scene) {
        target.regionWidth = scaledExtent(eyes_.width, quality_.viewportScale);
        target.regionHeight = scaledExtent(eyes_.height, quality_.viewportScale);
    }
    if (!(content == Content::Scene ? recordScene(slot, target, eyes)
                                    : recordHome(slot, target, eyes))) {
        return std::nullopt;
    }

    std::string error;
    if (resolve && !resolve->record(slot.commands, image.image, image.view.get(),
                                    mrd::kImageAttachment.layout, &error)) {
        mrd::logError("%s", error.c_str());
        return std::nullopt;
    }
    return mrd::renderRegion(target);
}

// Needs renderers_.scene, so Content::Scene may be asked for only when that renderer exists.
// recordHome needs renderers_.home in the same way.
bool XrApp::recordScene(const FrameRing::Slot& slot, const mrd::FrameTarget& target,
                        const EyeViews& eyes) {
    mrd::FrameParams params = frameParams(eyes, scene_.user.origin());
    params.clearColour = backgroundFor(renderers_.format);
    params.timestamps = ring_.timestamps.get();
    // The renderer's own queries start after the Start and End ones that recordAndSubmit writes.
    params.firstQuery = slot.firstQuery + FrameRing::FirstDraw;
    params.markers = scene_.hotspots.markers.list();
    // A scene with a detail tree has its list updated for the current eye position before it is
    // drawn; a plain scene has no leaves and skips this.
    if (!lod_.tree.leaves.empty()) updateLodList(params.eye);
    return renderers_.scene->draw(slot.commands, target, params);
}

// The home space stands in the play space, wherever the user has travelled in a scene.
bool XrApp::recordHome(const FrameRing::Slot& slot, const mrd::FrameTarget& target,
                       const EyeViews& eyes) {
    const mrd::FrameParams params = frameParams(eyes, {});
    home_.space.buildParams(params.eye, home_.params);
    return renderers_.home->draw(slot.commands, target, params, home_.params);
}

} // namespace quest
